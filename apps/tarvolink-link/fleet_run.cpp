#include "apps/tarvolink-link/fleet_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/common/device_link.h"
#include "apps/common/unit_source.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_commands.h"
#include "apps/tarvolink-link/fleet_report.h"
#include "apps/tarvolink-link/transfer_command.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::link {

namespace {

using Command = int (*)(DeviceLink&, const LinkCommandLine&, const Interrupted&);

// The command of `cl` as the single-unit path runs it; null for those a
// fleet run does not take.
Command fleetCommand(const LinkCommandLine& cl)
{
    switch (cl.command) {
    case LinkCommand::Download:
        return runDownloadCommand;
    case LinkCommand::DeleteCode:
        return runDeleteCodeCommand;
    case LinkCommand::Upgrade:
        return runUpgradeCommand;
    case LinkCommand::Status:
        return [](DeviceLink& link, const LinkCommandLine& line, const Interrupted& interrupted) {
            return runStatus(link, line, interrupted);
        };
    case LinkCommand::Settings:
        if (!cl.settings.apply)
            return nullptr;
        return [](DeviceLink& link, const LinkCommandLine& line, const Interrupted& interrupted) {
            return runSettings(link, line, interrupted);
        };
    default:
        return nullptr;
    }
}

// Whether `transport` lists the unit, and what an open of it would meet.
bool unitListed(UsbTransport& transport, OpenCheck& access)
{
    const std::vector<PresentUnit> units = presentUnits(transport);
    if (!units.empty())
        access = units.front().access;
    return !units.empty();
}

void write(FILE* stream, const std::string& text)
{
    if (text.empty())
        return;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// One unit's run, on a thread of its own: its link is made there, its
// command's words are kept for the end of the run and its progress is handed
// to `show` (called on the thread that made the worker).
class Worker final : public CommandOutput {
public:
    // What a worker hands to the run's thread: a transfer's progress, or
    // (total < 0) the unit's outcome in `text`.
    struct Event {
        std::string text;
        int64_t done = 0;
        int64_t total = -1;
    };
    using Show = std::function<void(size_t index, const Event& event)>;

    Worker(size_t index, std::unique_ptr<UsbTransport> transport, const LinkCommandLine& cl,
           const std::atomic<bool>& cancel, std::atomic<size_t>& reported, QObject& context, Show show)
        : index_(index),
          transport_(std::move(transport)),
          cl_(cl),
          cancel_(cancel),
          reported_(reported),
          context_(context),
          show_(std::move(show))
    {}

    // Runs the command and reports its end; then lets the link go, which
    // waits for the reader's read in progress (up to its time-out).
    void run()
    {
        const auto started = std::chrono::steady_clock::now();
        std::unique_ptr<DeviceLink> link;
        {
            const ThreadOutput scope(*this);
            facts_.exitCode = execute(link);
        }
        facts_.interrupted = cancel_.load();
        result.outcome = unitOutcome(facts_);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        post({result.outcome});
        // From here on the worker's findings belong to the fleet run.
        ++reported_;
    }

    // The unit's messages (and, but for status --json, what it printed).
    const std::vector<std::string>& messages() const { return facts_.messages; }
    // What the unit's command printed on standard output.
    const std::string& printed() const { return printed_; }
    UnitResult result;

    void status(std::string_view text) override { facts_.messages.emplace_back(text); }
    void output(std::string_view text) override
    {
        printed_ += text;
        if (cl_.command == LinkCommand::Status && cl_.console.json)
            return;
        while (!text.empty()) {
            const size_t end = text.find('\n');
            facts_.messages.emplace_back(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }
    void progress(std::string_view what, int64_t done, int64_t total) override
    {
        const int64_t percent = total > 0 ? done * 100 / total : 0;
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        post({std::string(what), done, total});
    }

private:
    int execute(std::unique_ptr<DeviceLink>& link)
    {
        if (!transport_) {
            // Gone between the listing and the start.
            facts_.listed = false;
            return kExitFailed;
        }
        // A unit another program holds, or one not ours to open, is not waited for.
        if (unitListed(*transport_, facts_.access) &&
            (facts_.access == OpenCheck::Busy || facts_.access == OpenCheck::NoPermission)) {
            linkStatus(facts_.access == OpenCheck::Busy ? "the unit is busy: another program holds it"
                                                        : "no permission to open the unit");
            return kExitFailed;
        }
        link = createDeviceLink(std::move(transport_));
        link->setMessageShower([](std::string_view message) { linkStatus(message); });
        const int code = fleetCommand(cl_)(*link, cl_, [this] { return cancel_.load(); });
        // What became of the unit, looked at with the reader stopped.
        if (code != kExitOk && link->stop(kReaderStopWaitMs))
            facts_.listed = unitListed(link->transport(), facts_.access);
        return code;
    }

    void post(Event event)
    {
        QMetaObject::invokeMethod(
            &context_, [show = show_, index = index_, event = std::move(event)] { show(index, event); },
            Qt::QueuedConnection);
    }

    size_t index_;
    std::unique_ptr<UsbTransport> transport_;
    const LinkCommandLine& cl_;
    const std::atomic<bool>& cancel_;
    std::atomic<size_t>& reported_;
    QObject& context_;
    Show show_;
    UnitFacts facts_;
    std::string printed_;
    int64_t lastPercent_ = -1;
};

// Each unit's messages and its result line, then the summary (status --json:
// the messages, the array, the summary on `err`).
std::vector<UnitResult> printResults(const FleetStreams& streams, bool json, const std::vector<std::string>& labels,
                                     const std::vector<std::unique_ptr<Worker>>& workers)
{
    std::vector<UnitResult> results;
    std::vector<std::string> objects;
    for (size_t i = 0; i < workers.size(); ++i) {
        workers[i]->result.label = labels[i];
        results.push_back(workers[i]->result);
        objects.push_back(workers[i]->printed());
    }
    const std::string lines = resultLines(results);
    size_t from = 0;
    for (size_t i = 0; i < workers.size(); ++i) {
        write(streams.err, unitMessages(labels[i], workers[i]->messages()));
        const size_t next = lines.find('\n', from) + 1;
        if (!json)
            write(streams.out, lines.substr(from, next - from));
        from = next;
    }
    if (json) {
        write(streams.out, fleetJson(results, objects));
        write(streams.err, "tarvolink-link: " + fleetSummary(results) + "\n");
    } else {
        write(streams.out, fleetSummary(results) + "\n");
    }
    return results;
}

}  // namespace

int runFleet(UnitSource& source, const std::vector<PresentUnit>& units, const LinkCommandLine& cl,
             const std::function<bool()>& interrupted)
{
    return runFleetWith(source, units, cl, interrupted,
                        FleetStreams{stdout, stderr, ::isatty(STDERR_FILENO) == 1, true})
        .exitCode;
}

FleetEnd runFleetWith(UnitSource& source, const std::vector<PresentUnit>& units, const LinkCommandLine& cl,
                      const std::function<bool()>& interrupted, const FleetStreams& streams)
{
    FleetEnd end;
    end.exitCode = kExitUsage;
    if (!takesEveryUnit(cl)) {
        linkStatus(kEveryUnitCommands);
        return end;
    }
    // Nobody could answer a question per unit: the whole run is agreed to up front.
    if (cl.command == LinkCommand::Upgrade && !cl.transfer.yes) {
        linkStatus("nothing sent; add --yes to upgrade all " + std::to_string(units.size()) + " units");
        return end;
    }
    const auto started = std::chrono::steady_clock::now();
    const bool json = cl.command == LinkCommand::Status && cl.console.json;

    std::vector<std::string> labels;
    for (const PresentUnit& unit : units)
        labels.push_back(unitName(unit));
    FleetBoard board(labels, streams.terminal);
    write(streams.err, board.start());

    const Worker::Show show = [&board, &streams](size_t index, const Worker::Event& event) {
        write(streams.err, event.total < 0 ? board.show(index, event.text)
                                           : board.progress(index, event.text, event.done, event.total));
    };

    std::atomic<bool> cancel{false};
    std::atomic<size_t> reported{0};
    QObject context;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<QThread>> threads;
    for (size_t i = 0; i < units.size(); ++i) {
        std::unique_ptr<UsbTransport> transport;
        if (source.unitTransport(units[i].device, transport) != UnitOpen::Opened)
            transport.reset();
        workers.push_back(std::make_unique<Worker>(i, std::move(transport), cl, cancel, reported, context, show));
        threads.emplace_back(QThread::create(&Worker::run, workers.back().get()));
        threads.back()->start();
    }
    // The workers' hand-offs are served here; an interrupt reaches every one.
    while (reported.load() < threads.size()) {
        (void)pumpWaitUntil(20, [&] { return reported.load() == threads.size(); });
        if (!cancel.load() && interrupted && interrupted())
            cancel = true;
    }
    // The last outcomes, posted before each worker reported.
    QCoreApplication::processEvents();

    std::vector<UnitResult> results = printResults(streams, json, labels, workers);
    end.resultsAfterS = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool allOk = std::all_of(results.begin(), results.end(), [](const UnitResult& r) { return r.ok(); });
    end.exitCode = allOk ? kExitOk : kExitFailed;
    end.units = std::move(results);

    const QDeadlineTimer linger =
        streams.endProcessWhenLinksLinger ? QDeadlineTimer(kReaderStopWaitMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    for (const auto& thread : threads) {
        if (!thread->wait(linger)) {
            // A reader is still inside a read; the process end releases the device.
            std::fflush(streams.out);
            std::fflush(streams.err);
            std::_Exit(end.exitCode);
        }
    }
    return end;
}

}  // namespace tarvolink::link
