#pragma once
// What tarvolink-link's console commands (status, trips) share: waiting for
// the unit and asking it with acknowledged commands.

#include <QMetaObject>

#include <functional>
#include <string>
#include <string_view>

namespace tarvolink::link {

class DeviceLink;
struct LinkCommandLine;

class ConsoleSession {
public:
    // `interrupted` tells whether SIGINT/SIGTERM arrived.
    ConsoleSession(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted);
    // Lets go of `onLine`: it refers to the command's own state, and the link
    // (stopped later) may still hand on a line.
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Starts the reader with `onLine` receiving every line that is no
    // acknowledgement, and waits up to --wait for the unit. False (with the
    // reason on standard error) when none came.
    bool connect(std::function<void(std::string_view)> onLine);

    // Sends `command` and waits up to --timeout for its "OK"; false with the
    // reason on standard error otherwise (naming the command as `shown`
    // when given).
    bool ask(std::string_view command, std::string_view shown = {});

private:
    DeviceLink& link_;
    const LinkCommandLine& cl_;
    std::function<bool()> interrupted_;
    QMetaObject::Connection lines_;
};

}  // namespace tarvolink::link
