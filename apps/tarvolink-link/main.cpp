// tarvolink-link: lists, talks to and watches the unit from the command line,
// through the same link code as the windowed programs (reader thread, line
// dispatch, acknowledged sends). Headless: a QCoreApplication, no widgets.
// With several units plugged in, --unit chooses one (or all, for a fleet run).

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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/device_link.h"
#include "apps/common/unit_selector.h"
#include "apps/common/unit_source.h"
#include "apps/common/version.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_commands.h"
#include "apps/tarvolink-link/fleet_run.h"
#include "apps/tarvolink-link/transfer_command.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/core/device_id_probe.h"
#include "devicelink/libusb/libusb_transport.h"
#include "devicelink/qt/pump_wait.h"

using namespace tarvolink::link;

namespace {

constexpr int kStopWaitMs = kReaderStopWaitMs;

// Flushed after every line so the output keeps pace with the unit even when piped; write errors
// are not checked.
void printLine(FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Masked to 16 bits, so -1 gives "ffff" and 0x1234 gives "1234".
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
    // If socketpair fails, the constructor returns before creating the notifier or installing
    // handlers, so the signals keep their default action. The handler is a captureless lambda,
    // able to reach only the static writeFd_, and it only calls write. The notifier on the other
    // end reads the byte in the event loop, then sets raised_ and quits the loop.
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
    // raised_ is set only while Qt events are being processed, so a signal counts once the event
    // loop or a pump wait next runs.
    bool raised() const { return raised_; }

private:
    static inline int writeFd_ = -1;  // the handler can reach nothing else
    int fds_[2]{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool raised_ = false;
};

// Reports connection changes on stderr and remembers the state.
struct ConnectionWatch {
    // -1 means nothing has been reported yet, and 0 or 1 is the last state reported. The int lets
    // -1 differ from both.
    int state = -1;
    void install(DeviceLink& link)
    {
        QObject::connect(&link, &DeviceLink::connectionChanged, &link,
                         [this, &link](bool connected) { report(link, connected); });
    }
    // A repeat of the last state prints nothing. A disconnect before any report reads "waiting for
    // the unit", and later ones read "disconnected".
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

// Each received line goes to standard output and link messages go to standard error, so they can
// be piped apart.
void printReceivedLines(DeviceLink& link)
{
    QObject::connect(&link, &DeviceLink::lineArrived, [](std::string_view line) { printLine(stdout, line); });
    link.setMessageShower([](std::string_view message) { linkStatus(std::string(message)); });
}

// Asks the openable units of `units` for their device IDs: every one
// (`reask`, the listing: only what the unit says counts), or only those
// whose ID is not known yet.
void askDeviceIds(UnitSource& source, std::vector<PresentUnit>& units, bool reask)
{
    // The ID is cleared before probing, so a unit that cannot be opened or does not answer ends
    // with no ID rather than an old one. Each transport lives for one loop turn only and is
    // released before the next unit is opened.
    for (PresentUnit& unit : units) {
        if (unit.deviceId && !reask)
            continue;
        unit.deviceId.reset();
        std::unique_ptr<UsbTransport> transport;
        if (unit.access == OpenCheck::Openable && source.unitTransport(unit.device, transport) == UnitOpen::Opened)
            unit.deviceId = probeDeviceId(*transport).deviceId;
    }
}

// "1:7", "358811047623914" or "all", as --unit takes it.
std::string selectorText(const UnitSelector& selector)
{
    // Kind::All leaves the switch and gets "all" from the return after it.
    switch (selector.kind) {
    case UnitSelector::Kind::BusAddress:
        return std::to_string(selector.bus) + ":" + std::to_string(selector.address);
    case UnitSelector::Kind::DeviceId:
        return selector.deviceId;
    case UnitSelector::Kind::All:
        break;
    }
    return "all";
}

// `heading` and, below it, one line per unit on standard error.
void listUnits(std::string_view heading, const std::vector<PresentUnit>& units)
{
    linkStatus(heading);
    const std::string lines = unitListText(units);
    std::fputs(lines.c_str(), stderr);
    std::fflush(stderr);
}

// A libusb start-up failure returns kExitNoUnit before anything is listed. shown starts as every
// index, and a selector narrows it only when units exist. No units gives kExitNoUnit; units with
// none openable gives kExitFailed.
int runList(UnitSource& source, const std::optional<UnitSelector>& selector)
{
    if (LibusbTransport* usb = source.usb(); usb != nullptr && !usb->available()) {
        linkStatus("libusb could not be initialised (error " + std::to_string(usb->initError()) + ")");
        return kExitNoUnit;
    }
    std::vector<PresentUnit> units = source.present();
    askDeviceIds(source, units, true);
    std::vector<size_t> shown(units.size());
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i] = i;
    // When nothing matches, every present unit is listed so the user can pick a valid --unit.
    if (selector && !units.empty() && chooseUnits(units, selector, shown) == UnitChoice::NoneMatches) {
        listUnits("no unit matches --unit " + selectorText(*selector) + "; present:", units);
        return kExitNoUnit;
    }
    int openable = 0;
    bool noPermission = false;
    bool busy = false;
    for (const size_t index : shown) {
        const PresentUnit& unit = units[index];
        openable += unit.access == OpenCheck::Openable ? 1 : 0;
        noPermission = noPermission || unit.access == OpenCheck::NoPermission;
        busy = busy || unit.access == OpenCheck::Busy;
        // snprintf truncates a line longer than the 96-byte buffer.
        char text[96];
        std::snprintf(text, sizeof text, "bus %03d address %03d id %s:%s %s", unit.device.bus, unit.device.address,
                      hex4(unit.device.vendorId).c_str(), hex4(unit.device.productId).c_str(), accessText(unit.access));
        printLine(stdout, std::string(text) + (unit.deviceId ? " ID " + printable(*unit.deviceId) : ""));
    }
    if (noPermission)
        linkStatus("no permission to open the unit: install the udev rule 60-tarvolink.rules into "
                   "/etc/udev/rules.d, then run 'udevadm control --reload' and replug the unit");
    if (busy)
        linkStatus("a busy unit is held by another program; close that program to reach it");
    if (units.empty()) {
        linkStatus("no unit found");
        return kExitNoUnit;
    }
    return openable > 0 ? kExitOk : kExitFailed;
}

// What the command runs on: one link, several units (--unit all), or
// nothing (the reason said, `exitCode` set).
enum class Target { Link, Fleet, Refused };

// The units present; with a selector and none present yet, those that
// appear within --wait.
std::vector<PresentUnit> unitsForSelector(UnitSource& source, const LinkCommandLine& cl, const SignalWatch& interrupt)
{
    // Units are polled only when a selector was given; without one, the link itself waits for a
    // unit. Each pause is at most 100 ms through pumpWait, which keeps events flowing so a signal
    // is noticed.
    std::vector<PresentUnit> units = source.present();
    const QDeadlineTimer deadline(static_cast<qint64>(cl.waitSeconds) * 1000);
    while (units.empty() && cl.unit && !interrupt.raised() && !deadline.hasExpired()) {
        pumpWait(static_cast<int>(std::min<qint64>(100, deadline.remainingTime())));
        units = source.present();
    }
    return units;
}

// With one unit and no selector, the bus transport is used, as when none is present. A device-ID
// selector needs the IDs probed before chooseUnits can match them. A selected unit that cannot be
// opened is reported as gone. Several unselected units are listed with their IDs and give
// kExitUsage. NoneMatches leaves the switch and is handled after it.
Target chooseTarget(UnitSource& source, const LinkCommandLine& cl, const SignalWatch& interrupt,
                    std::unique_ptr<UsbTransport>& transport, std::vector<PresentUnit>& fleet, int& exitCode)
{
    std::vector<PresentUnit> units = unitsForSelector(source, cl, interrupt);
    if (units.empty() && !cl.unit) {
        // As with one unit: the link opens whichever unit appears within --wait.
        transport = source.busTransport();
        return Target::Link;
    }
    if (units.empty()) {
        if (!interrupt.raised())
            linkStatus("no unit appeared within " + std::to_string(cl.waitSeconds) + " s");
        exitCode = kExitNoUnit;
        return Target::Refused;
    }
    if (cl.unit && cl.unit->kind == UnitSelector::Kind::DeviceId)
        askDeviceIds(source, units, false);
    std::vector<size_t> chosen;
    switch (chooseUnits(units, cl.unit, chosen)) {
    case UnitChoice::One:
        if (!cl.unit) {
            transport = source.busTransport();
            return Target::Link;
        }
        if (source.unitTransport(units[chosen.front()].device, transport) == UnitOpen::Opened)
            return Target::Link;
        linkStatus("the unit --unit " + selectorText(*cl.unit) + " has gone");
        exitCode = kExitNoUnit;
        return Target::Refused;
    case UnitChoice::Several:
        for (const size_t index : chosen)
            fleet.push_back(units[index]);
        return Target::Fleet;
    case UnitChoice::SeveralUnselected:
        askDeviceIds(source, units, false);
        listUnits("several units are present; choose one with --unit:", units);
        exitCode = kExitUsage;
        return Target::Refused;
    case UnitChoice::NoneMatches:
        break;
    }
    askDeviceIds(source, units, false);
    listUnits("no unit matches --unit " + selectorText(*cl.unit) + "; present:", units);
    exitCode = kExitNoUnit;
    return Target::Refused;
}

// Once the unit is connected, the state is reported directly rather than waiting for the signal.
// Lines are sent in order, and the first unacknowledged one stops the rest with kExitFailed.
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

// Runs the event loop until a signal arrives or --seconds pass; a negative value sets no stopper,
// so only a signal ends it. The result is always kExitOk.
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
    // One hour per arming keeps the interval inside an int. For example, 86400 seconds is covered
    // by 24 one-hour armings.
    constexpr qint64 kLongestArmMs = 3'600'000;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (end.hasExpired())
            QCoreApplication::quit();
        else
            stopper.start(static_cast<int>(std::min(end.remainingTime(), kLongestArmMs)));
    });
    if (cl.seconds >= 0)
        stopper.start(static_cast<int>(std::min(end.remainingTime(), kLongestArmMs)));
    // The loop is entered only if no signal has been seen yet.
    if (!interrupt.raised())
        QCoreApplication::exec();
    return kExitOk;
}

}  // namespace

// The command line is parsed before QCoreApplication exists, so help, version and usage errors
// start neither Qt nor USB. argv[0] is skipped when present.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    LinkCommandLine cl;
    std::string error;
    switch (parseLinkCommandLine(args, cl, error)) {
    case ParseOutcome::Help:
        std::fputs(linkUsage().c_str(), stdout);
        return kExitOk;
    case ParseOutcome::Version:
        std::fputs(tarvolink::versionLine("tarvolink-link").c_str(), stdout);
        return kExitOk;
    case ParseOutcome::UsageError:
        linkStatus(error);
        return kExitUsage;
    case ParseOutcome::Run:
        break;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tarvolink-link");
    // Created after the application object, since its QSocketNotifier works within Qt's event
    // loop.
    SignalWatch interrupt;

    std::unique_ptr<UnitSource> source;
    if (UnitSource::make(cl.link, source, error) != UnitSource::Made::Made) {
        linkStatus(error);
        return kExitUsage;
    }
    // The listing returns here, before any target is chosen or link made.
    if (cl.command == LinkCommand::List)
        return runList(*source, cl.unit);

    std::unique_ptr<UsbTransport> transport;
    std::vector<PresentUnit> fleet;
    // Holds the exit code only when chooseTarget returns Refused.
    int refused = kExitOk;
    switch (chooseTarget(*source, cl, interrupt, transport, fleet, refused)) {
    case Target::Link:
        break;
    case Target::Fleet:
        return runFleet(*source, fleet, cl, [&] { return interrupt.raised(); });
    case Target::Refused:
        return refused;
    }
    auto link = createDeviceLink(std::move(transport));

    int code = kExitOk;
    switch (cl.command) {
    // List already returned above; the case keeps the switch over every command.
    case LinkCommand::List:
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
    // If the reader does not stop within kReaderStopWaitMs, output is flushed by hand because
    // _Exit ends the process without flushing streams or running destructors.
    if (!link->stop(kStopWaitMs)) {
        // The reader is still inside a read; the process end releases the
        // device, as it does for the windowed programs.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}
