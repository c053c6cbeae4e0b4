#include "devicelink/core/link_port.h"

namespace tarvolink::link {

AckWait waitForAcknowledgement(LinkPort& port, int attempts, int stepMs)
{
    for (int attempt = 1;; ++attempt) {
        if (port.answered())
            return AckWait::Answered;
        if (attempt >= attempts)
            return AckWait::TimedOut;
        if (port.cancelRequested())
            return AckWait::Cancelled;
        if (!port.isConnected())
            return AckWait::Disconnected;
        port.waitForAnswer(stepMs);
    }
}

AckWait waitForLateAnswer(LinkPort& port, int graceMs, int stepMs)
{
    return waitForAcknowledgement(port, graceMs / stepMs + 1, stepMs);
}

bool deliverChunkLine(LinkPort& port, std::string_view line, int32_t& missed)
{
    port.clearFlags();
    if (!port.sendLine(line))
        return false;
    AckWait wait = waitForAcknowledgement(port, kChunkAckAttempts, kChunkAckStepMs);
    if (wait == AckWait::TimedOut)
        wait = waitForLateAnswer(port, kLateAnswerGraceMs, kChunkAckStepMs);
    if (wait == AckWait::TimedOut)
        ++missed;
    else
        missed = 0;
    if (missed > 3)
        return false;
    return !port.errorFlag() && port.isConnected();
}

FinalAnswer awaitFinalAnswer(LinkPort& port, int firstMs, int waits, int stepMs)
{
    port.pumpWait(firstMs);
    const auto waiting = [&port] { return !port.answered() && port.isConnected(); };
    for (int i = 0; i < waits && waiting(); ++i)
        port.waitForAnswer(stepMs);
    for (int waited = 0; waited < kLateAnswerGraceMs && waiting(); waited += stepMs)
        port.waitForAnswer(stepMs);
    if (port.errorFlag())
        return FinalAnswer::Refused;
    if (port.okFlag())
        return FinalAnswer::Ok;
    return port.isConnected() ? FinalAnswer::Silent : FinalAnswer::Lost;
}

}  // namespace tarvolink::link
