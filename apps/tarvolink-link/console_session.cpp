/*
 * Connects a console command's line handler to the DeviceLink and runs its waits and acknowledged
 * sends with the command line's --wait and --timeout values and the shared interrupt check.
 */
#include "apps/tarvolink-link/console_session.h"

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/unit_wait.h"

namespace tarvolink::link {

ConsoleSession::ConsoleSession(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted)
    : link_(link), cl_(cl), interrupted_(std::move(interrupted))
{}

ConsoleSession::~ConsoleSession()
{
    QObject::disconnect(lines_);
}

bool ConsoleSession::connect(std::function<void(std::string_view)> onLine)
{
    // Dropping the earlier connection first makes a second connect replace the handler rather than
    // add one.
    QObject::disconnect(lines_);
    lines_ = QObject::connect(&link_, &DeviceLink::lineReceived, &link_, std::move(onLine));
    link_.setMessageShower([](std::string_view message) { linkStatus(message); });
    return waitForUnit(link_, cl_.waitSeconds, interrupted_);
}

bool ConsoleSession::ask(std::string_view command, std::string_view shown)
{
    return sendAcknowledged(link_, command, cl_.timeoutMs, interrupted_, shown);
}

}  // namespace tarvolink::link
