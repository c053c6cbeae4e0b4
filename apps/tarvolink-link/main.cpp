// tarvolink-link: lists, talks to and watches the unit from the command line,
// through the same link code as the windowed programs (reader thread, line
// dispatch, acknowledged sends). Headless: a QCoreApplication, no widgets.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_commands.h"
#include "apps/tarvolink-link/transfer_command.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/libusb/libusb_transport.h"

using namespace tarvolink::link;

namespace {

constexpr int kStopWaitMs = kReaderStopWaitMs;

void printLine(FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::string hex4(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

// SIGINT and SIGTERM end the wait through a socket pair, so the handler does
// nothing but write one byte.
class SignalWatch {
public:
    SignalWatch()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0)
            return;
        writeFd_ = fds_[0];
        notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char byte;
            if (::read(fds_[1], &byte, 1) > 0) {
                raised_ = true;
                QCoreApplication::quit();
            }
        });
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(writeFd_, &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    bool raised() const { return raised_; }

private:
    static inline int writeFd_ = -1;  // the handler can reach nothing else
    int fds_[2]{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool raised_ = false;
};

// Reports connection changes on stderr and remembers the state.
struct ConnectionWatch {
    int state = -1;
    void install(DeviceLink& link)
    {
        QObject::connect(&link, &DeviceLink::connectionChanged, &link,
                         [this, &link](bool connected) { report(link, connected); });
    }
    void report(DeviceLink& link, int connected)
    {
        if (connected == state)
            return;
        if (connected)
            linkStatus("connected " + hex4(link.usb().vendorId()) + ":" + hex4(link.usb().productId()));
        else
            linkStatus(state == -1 ? "waiting for the unit" : "disconnected");
        state = connected;
    }
};

void printReceivedLines(DeviceLink& link)
{
    QObject::connect(&link, &DeviceLink::lineArrived, [](std::string_view line) { printLine(stdout, line); });
    link.setMessageShower([](std::string_view message) { linkStatus(std::string(message)); });
}

int runList(DeviceLink& link)
{
    if (auto* usb = dynamic_cast<LibusbTransport*>(&link.transport()); usb != nullptr && !usb->available()) {
        linkStatus("libusb could not be initialised (error " + std::to_string(usb->initError()) + ")");
        return kExitNoUnit;
    }
    int found = 0;
    int openable = 0;
    bool noPermission = false;
    bool busy = false;
    for (const UsbDeviceEntry& device : link.transport().enumerate()) {
        if (!isUnitIdentity(device))
            continue;
        ++found;
        const OpenCheck check = link.transport().checkOpen(device);
        const char* verdict = "cannot be opened";
        if (check == OpenCheck::Openable) {
            verdict = "can be opened";
            ++openable;
        } else if (check == OpenCheck::NoPermission) {
            verdict = "no permission to open";
            noPermission = true;
        } else if (check == OpenCheck::Busy) {
            verdict = "busy";
            busy = true;
        }
        char text[96];
        std::snprintf(text, sizeof text, "bus %03d address %03d id %s:%s %s", device.bus, device.address,
                      hex4(device.vendorId).c_str(), hex4(device.productId).c_str(), verdict);
        printLine(stdout, text);
    }
    if (noPermission)
        linkStatus("no permission to open the unit: install the udev rule 60-tarvolink.rules into "
                   "/etc/udev/rules.d, then run 'udevadm control --reload' and replug the unit");
    if (busy)
        linkStatus("a busy unit is held by another program; close that program to reach it");
    if (found == 0) {
        linkStatus("no unit found");
        return kExitNoUnit;
    }
    return openable > 0 ? kExitOk : kExitFailed;
}

int runSend(DeviceLink& link, const LinkCommandLine& cl, const SignalWatch& interrupt)
{
    ConnectionWatch watch;
    watch.install(link);
    printReceivedLines(link);
    if (!waitForUnit(link, cl.waitSeconds, [&] { return interrupt.raised(); }))
        return kExitNoUnit;
    watch.report(link, 1);
    for (const std::string& line : cl.lines) {
        linkStatus("-> " + printable(line));
        if (!sendAcknowledged(link, line, cl.timeoutMs, [&] { return interrupt.raised(); }))
            return kExitFailed;
    }
    return kExitOk;
}

int runMonitor(DeviceLink& link, const LinkCommandLine& cl, const SignalWatch& interrupt)
{
    ConnectionWatch watch;
    watch.install(link);
    printReceivedLines(link);
    link.start();

    // The reader reports a new connection only after its first read, up to a
    // read time-out after the open; look at the record itself as well.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { watch.report(link, link.isConnected()); });
    poll.start(100);

    // A coarse timer may fire up to 5 % early, and a year of milliseconds
    // does not fit its interval: a precise timer re-armed until the deadline.
    QDeadlineTimer end(static_cast<qint64>(std::max(cl.seconds, 0)) * 1000, Qt::PreciseTimer);
    QTimer stopper;
    stopper.setSingleShot(true);
    stopper.setTimerType(Qt::PreciseTimer);
    constexpr qint64 kLongestArmMs = 3'600'000;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (end.hasExpired())
            QCoreApplication::quit();
        else
            stopper.start(static_cast<int>(std::min(end.remainingTime(), kLongestArmMs)));
    });
    if (cl.seconds >= 0)
        stopper.start(static_cast<int>(std::min(end.remainingTime(), kLongestArmMs)));
    if (!interrupt.raised())
        QCoreApplication::exec();
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    LinkCommandLine cl;
    std::string error;
    switch (parseLinkCommandLine(args, cl, error)) {
    case ParseOutcome::Help:
        std::fputs(linkUsage().c_str(), stdout);
        return kExitOk;
    case ParseOutcome::UsageError:
        linkStatus(error);
        return kExitUsage;
    case ParseOutcome::Run:
        break;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarvolink-link");
    SignalWatch interrupt;

    auto link = createDeviceLink(cl.link, error);
    if (!link) {
        linkStatus(error);
        return kExitUsage;
    }

    int code = kExitOk;
    switch (cl.command) {
    case LinkCommand::List:
        code = runList(*link);
        break;
    case LinkCommand::Send:
        code = runSend(*link, cl, interrupt);
        break;
    case LinkCommand::Monitor:
        code = runMonitor(*link, cl, interrupt);
        break;
    case LinkCommand::Download:
        code = runDownloadCommand(*link, cl, [&] { return interrupt.raised(); });
        break;
    case LinkCommand::DeleteCode:
        code = runDeleteCodeCommand(*link, cl, [&] { return interrupt.raised(); });
        break;
    case LinkCommand::Upgrade:
        code = runUpgradeCommand(*link, cl, [&] { return interrupt.raised(); });
        break;
    case LinkCommand::Status:
        code = runStatus(*link, cl, [&] { return interrupt.raised(); });
        break;
    case LinkCommand::Trips:
        code = runTrips(*link, cl, [&] { return interrupt.raised(); });
        break;
    case LinkCommand::Settings:
        code = runSettings(*link, cl, [&] { return interrupt.raised(); });
        break;
    }
    if (!link->stop(kStopWaitMs)) {
        // The reader is still inside a read; the process end releases the
        // device, as it does for the windowed programs.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}
