#include "apps/tarvolink-link/console_session.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdio>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::link {

ConsoleSession::ConsoleSession(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted)
    : link_(link), cl_(cl), interrupted_(std::move(interrupted))
{}

bool ConsoleSession::connect(std::function<void(std::string_view)> onLine)
{
    QObject::connect(&link_, &DeviceLink::lineReceived, &link_, std::move(onLine));
    link_.setMessageShower([](std::string_view message) { linkStatus(message); });
    return waitForUnit(link_, cl_.waitSeconds, interrupted_);
}

bool ConsoleSession::ask(std::string_view command)
{
    constexpr int kStepMs = 10;
    // One attempt more than steps: the last attempt only looks at the flags.
    const int attempts = (cl_.timeoutMs + kStepMs - 1) / kStepMs + 1;
    const AckWait result = sendAndWait(link_.port(), command, attempts, kStepMs, interrupted_);
    if (acceptedAfter(result, link_.port()))
        return true;
    const std::string shown = printable(command);
    if (result == AckWait::TimedOut)
        linkStatus("no answer to \"" + shown + "\" within " + std::to_string(cl_.timeoutMs) + " ms");
    else
        linkStatus("\"" + shown + "\": " + toString(result, link_.port()));
    return false;
}

}  // namespace tarvolink::link
