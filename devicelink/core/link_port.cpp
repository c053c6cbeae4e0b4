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

}  // namespace tarvolink::link
