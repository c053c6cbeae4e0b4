/*
 * Implements the acknowledgement waits and sends over LinkPort. Every send clears both flags
 * first, so a raised flag is taken as the answer to the line just sent. deliverChunkLine and
 * sendFinalCommand follow a normal wait with the late-answer grace, so an answer still on its way
 * cannot be taken for the next line's.
 */
#include "devicelink/core/link_port.h"

namespace tarvolink::link {

AckWait waitForAcknowledgement(LinkPort& port, int attempts, int stepMs)
{
    // With attempts 100 and step 10: looks 1 to 99 are each followed by a wait, and look 100 times
    // out, so at most 990 ms. With attempts of 1 or less, one look and no wait.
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

AckWait sendAcknowledged(LinkPort& port, std::string_view line, int attempts, int stepMs)
{
    port.clearFlags();
    (void)port.sendLine(line);
    return waitForAcknowledgement(port, attempts, stepMs);
}

bool acceptedAfter(AckWait wait, const LinkPort& port)
{
    return wait == AckWait::Answered && !port.errorFlag();
}

const char* toString(AckWait wait, const LinkPort& port)
{
    switch (wait) {
    case AckWait::Answered:
        // An ERROR flag wins even when OK was raised too.
        return port.errorFlag() ? "ERROR" : "OK";
    case AckWait::TimedOut:
        return "no answer";
    case AckWait::Cancelled:
        return "cancelled";
    case AckWait::Disconnected:
        return "disconnected";
    }
    return "?";
}

AckWait waitForLateAnswer(LinkPort& port, int graceMs, int stepMs)
{
    // Counts the requested step lengths, not the real time. Cancel is never looked at, and a lost
    // unit is checked before the grace runs out.
    for (int waited = 0;; waited += stepMs) {
        if (port.answered())
            return AckWait::Answered;
        if (!port.isConnected())
            return AckWait::Disconnected;
        if (waited >= graceMs)
            return AckWait::TimedOut;
        port.waitForAnswer(stepMs);
    }
}

bool deliverChunkLine(LinkPort& port, std::string_view line, int32_t& missed)
{
    port.clearFlags();
    if (!port.sendLine(line)) {
        // A failed write resets the silent-line count only when the unit is gone; with the unit
        // still there, the count is kept.
        if (!port.isConnected())
            missed = 0;
        return false;
    }
    const AckWait wait = waitForAcknowledgement(port, kChunkAckAttempts, kChunkAckStepMs);
    // A Cancel ends the wait, not the unit's answer: it is awaited all the
    // same, or it would meet the next transfer's first line.
    AckWait answer = wait;
    if (wait == AckWait::TimedOut || wait == AckWait::Cancelled)
        answer = waitForLateAnswer(port, kLateAnswerGraceMs, kChunkAckStepMs);
    // The count rises only when both the normal wait and the grace ended in a time-out; a
    // disconnect in the grace resets it. With missed at 3, one more silent line makes 4 and the
    // line fails.
    if (wait == AckWait::TimedOut && answer == AckWait::TimedOut)
        ++missed;
    else
        missed = 0;
    // Returned even when the answer that came in the grace was ERROR.
    if (wait == AckWait::Cancelled)
        return true;  // the Cancel takes effect before the next line
    if (missed > 3)
        return false;
    // An unanswered line within the limit gets here with no error flag and counts as delivered
    // while connected.
    return !port.errorFlag() && port.isConnected();
}

FinalAnswer sendFinalCommand(LinkPort& port, std::string_view line, bool lastLineUnanswered, int firstMs, int waits,
                             int stepMs)
{
    // An answer to the last chunk line that is still on its way would read
    // as the final command's.
    if (lastLineUnanswered)
        (void)waitForLateAnswer(port, kLateAnswerGraceMs, stepMs);
    port.clearFlags();
    if (!port.sendLine(line))
        return port.isConnected() ? FinalAnswer::NotSent : FinalAnswer::Lost;
    // Always waits the full firstMs, even when the answer comes earlier; the stepped waits follow.
    port.pumpWait(firstMs);
    const auto waiting = [&port] { return !port.answered() && port.isConnected(); };
    for (int i = 0; i < waits && waiting(); ++i)
        port.waitForAnswer(stepMs);
    if (waiting())
        (void)waitForLateAnswer(port, kLateAnswerGraceMs, stepMs);
    // Refusal is checked before OK, so both flags together read as Refused.
    if (port.errorFlag())
        return FinalAnswer::Refused;
    if (port.okFlag())
        return FinalAnswer::Ok;
    return port.isConnected() ? FinalAnswer::Silent : FinalAnswer::Lost;
}

}  // namespace tarvolink::link
