/*
 * Carries out a parsed command. executeCommand dispatches on the mode; minimise, image and run all
 * go through readAndMinimise, which accepts only a regular file or FIFO, opens it with
 * workbench::openDocument and minimises it into sections, image and name table. run takes the
 * sections from loadRunScript, which also checks the --set and --string names, gives them to a
 * ScriptSession and drives it with runSteps through a RunnerHost that prints debug lines and
 * sleeps for WAIT within a WaitBudget. Bad input exits with kUsageError, an error report during
 * the run with kScriptError.
 */
#include "apps/tarvolink-script/script_runner.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>

#include <unistd.h>

#include "apps/common/link_options.h"
#include "apps/tarvolink-script/dap_session.h"
#include "engine/program_image.h"
#include "workbench/core/minimiser.h"
#include "workbench/core/script_file.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulation.h"
#include "workbench/core/variable_display.h"
#include "workbench/core/variable_name_table.h"

namespace tarvolink::script {
namespace {

using workbench::RunOutcome;

// Prints the debug output line by line and notices error reports.
class RunnerHost : public StepsHost {
public:
    RunnerHost(std::ostream& out, bool minimiserLog) : out_(out), minimiserLog_(minimiserLog) {}

    // Each line is written out as it is appended, so a pipeline sees a long
    // run's output as it happens.
    void appendDebugLine(std::string_view line) override { out_ << line << '\n' << std::flush; }
    // --no-minimiser-log drops these lines; otherwise they take the same flushed path as debug
    // lines.
    void appendMinimiserLine(std::string_view line) override
    {
        if (minimiserLog_)
            appendDebugLine(line);
    }
    // Once the budget is spent, grant returns zero and the WAIT returns at once.
    void waitMs(uint32_t ms) override
    {
        const auto granted = budget_.grant(ms);
        if (granted.count() > 0)
            std::this_thread::sleep_for(granted);
    }

private:
    std::ostream& out_;
    bool minimiserLog_;
    // One budget per host, so the 60 s total covers one run.
    WaitBudget budget_;
};

// A failure: one line on standard error, whatever the quoted names hold.
void complain(std::ostream& err, std::string_view message)
{
    err << "tarvolink-script: " << link::printable(message) << '\n';
}

// A script file minimised as the workbench does at program start.
struct Minimised {
    workbench::SectionTexts sections;
    engine::ProgramImage image;
    workbench::VariableNameTable names;
};

// Reads FILE and minimises it, logging to `log`; empty (with the reason in
// `error`) when the file cannot be read.
std::unique_ptr<Minimised> readAndMinimise(const std::string& file, std::string& error, const workbench::LineSink& log)
{
    // Regular files, pipes and FIFOs ("run /dev/stdin", process
    // substitution); a pipe is read once, here.
    namespace fs = std::filesystem;
    // The error_code form of status does not throw; status follows symbolic links, so a link to a
    // regular file is accepted, and a failed query leaves type none, reported with ec.message().
    std::error_code ec;
    const fs::file_type type = fs::status(file, ec).type();
    if (type != fs::file_type::regular && type != fs::file_type::fifo) {
        const std::string why = type == fs::file_type::not_found   ? "no such file"
                                : type == fs::file_type::none      ? ec.message()
                                : type == fs::file_type::directory ? "a folder"
                                                                   : "not a file or a pipe";
        error = "cannot read " + file + ": " + why;
        return nullptr;
    }
    // The one read of the file; a pipe cannot be read again, so later steps use the sections taken
    // from here.
    auto opened = workbench::openDocument(file, workbench::OpenSources::FilesAndPipes);
    if (opened.outcome != workbench::OpenOutcome::Opened) {
        error = "cannot read " + file;
        return nullptr;
    }
    auto result = std::make_unique<Minimised>();
    result->sections = std::move(opened.sections);
    workbench::Minimiser minimiser(".");
    minimiser.minimiseProgram(result->sections, result->image, result->names, log);
    return result;
}

// A LineSink that drops every line, for the quiet minimises of image and loadRunScript.
void discard(std::string_view) {}

}  // namespace

// CR LF counts as one line break, a lone CR or LF as one each: "a\r\nb\rc" becomes a\nb\nc with a
// literal backslash.
std::string escapeLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Slots with no name are skipped; numbers come out in slot order, then strings.
void printVariables(const workbench::ScriptSession& session, std::ostream& out)
{
    const auto& names = session.names();
    const auto& vars = session.variables();
    for (int slot = 0; slot < engine::kNumericSlots; ++slot)
        if (const auto name = names.numericName(slot); !name.empty())
            out << name << '=' << workbench::formatValue(vars.number(slot), ".") << '\n';
    for (int slot = 0; slot < engine::kStringSlots; ++slot)
        if (const auto name = names.stringName(slot); !name.empty())
            out << name << '=' << escapeLineBreaks(vars.string(slot)) << '\n';
}

// Example: 15000 ms is cut to 10000; with 55000 already waited only 5000 is granted and waited_
// reaches 60000, after which every request gets 0.
std::chrono::milliseconds WaitBudget::grant(uint32_t ms)
{
    const auto wanted = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(ms), kMaxSingleWait);
    const auto granted = std::min(wanted, kMaxTotalWait - waited_);
    // Covers a zero request and a spent budget, so waited_ never passes kMaxTotalWait.
    if (granted.count() <= 0)
        return std::chrono::milliseconds{0};
    waited_ += granted;
    return granted;
}

namespace {

// --set and --string must name a variable of the program; checked before
// anything runs so that a typo gives a usage error, not half a run.
bool checkVariableNames(const CommandLine& command, const workbench::VariableNameTable& names, std::string& error)
{
    // Stops at the first unknown name, in step order.
    for (const auto& step : command.steps) {
        if (const auto* set = std::get_if<SetNumber>(&step); set && names.findNumeric(set->name) < 0) {
            error = "--set " + set->name + ": no such numeric variable in " + command.file;
            return false;
        }
        if (const auto* set = std::get_if<SetString>(&step); set && names.findString(set->name) < 0) {
            error = "--string " + set->name + ": no such string variable in " + command.file;
            return false;
        }
    }
    return true;
}

int minimiseCommand(const CommandLine& command, std::ostream& out, std::ostream& err)
{
    std::string error;
    // The minimiser log goes to standard output; a read failure is a usage error.
    const auto minimised = readAndMinimise(command.file, error, [&](std::string_view line) { out << line << '\n'; });
    if (!minimised)
        complain(err, error);
    return minimised ? kSucceeded : kUsageError;
}

int imageCommand(const CommandLine& command, std::ostream& out, std::ostream& err)
{
    std::string error;
    const auto minimised = readAndMinimise(command.file, error, discard);
    if (!minimised) {
        complain(err, error);
        return kUsageError;
    }
    const auto& bytes = minimised->image.bytes;
    if (command.output.empty()) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            complain(err, "cannot write the image to standard output");
            return kUsageError;
        }
        return kSucceeded;
    }
    // trunc replaces an existing file.
    std::ofstream file(command.output, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checking after close catches failures of the open, the write and the final flush alike.
    if (!file) {
        complain(err, "cannot write " + command.output);
        return kUsageError;
    }
    return kSucceeded;
}

int runCommand(const CommandLine& command, std::ostream& out, std::ostream& err)
{
    std::string error;
    auto sections = loadRunScript(command, error);
    if (!sections) {
        complain(err, error);
        return kUsageError;
    }
    // host, session and simulation are built before the sections are set; the host outlives the
    // session that refers to it.
    RunnerHost host(out, command.minimiserLog);
    workbench::ScriptSession session(host, ".");
    workbench::Simulation simulation(session);
    session.setSections(std::move(*sections));
    const StepsOutcome outcome = runSteps(command, session, simulation, host);
    // The variables are printed after a script error or a stop too; a stop exits with kSucceeded.
    if (command.printVariables)
        printVariables(session, out);
    out.flush();
    return outcome == StepsOutcome::ScriptError ? kScriptError : kSucceeded;
}

}  // namespace

std::optional<workbench::SectionTexts> loadRunScript(const CommandLine& command, std::string& error)
{
    // Minimised once ahead of the start, quietly, to check the names of --set
    // and --string before anything runs.
    const auto minimised = readAndMinimise(command.file, error, discard);
    if (!minimised || !checkVariableNames(command, minimised->names, error))
        return std::nullopt;
    // Only the sections go on; the image and name table of this check are dropped, and the file is
    // not read again, so a pipe still works.
    return minimised->sections;
}

StepsOutcome runSteps(const CommandLine& command, workbench::ScriptSession& session, workbench::Simulation& simulation,
                      StepsHost& host)
{
    // A given --seed makes random values repeat from run to run; without it the seed comes from
    // std::random_device.
    session.engine().seedRandom(command.seed ? *command.seed : std::random_device{}());

    // Like the workbench's Debug button: start, then the clock from local time.
    bool ok = session.startProgram() && !host.sawError();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    workbench::setClockVariables(session.variables(), local);

    // sawError stays set once reported, so after any error report every later run counts as
    // failed.
    auto runs = [&](RunOutcome outcome) { return outcome == RunOutcome::Succeeded && !host.sawError(); };
    // Asked before each section run, shake and simulated event; --set and --string steps do not
    // ask.
    auto goOn = [&] { return host.goOn(); };
    for (size_t i = 0; ok && i < command.steps.size(); ++i) {
        std::visit(
            [&](const auto& step) {
                using T = std::decay_t<decltype(step)>;
                auto& vars = session.variables();
                if constexpr (std::is_same_v<T, RunSection>) {
                    // Stops at the first failed run; a count of 0 runs nothing.
                    for (long n = 0; ok && n < step.count; ++n)
                        ok = goOn() && runs(session.runSection(step.section));
                } else if constexpr (std::is_same_v<T, SetNumber>) {
                    // On the run path loadRunScript has already checked this name, so the lookup
                    // finds a slot.
                    vars.setNumber(session.names().findNumeric(step.name), step.value);
                } else if constexpr (std::is_same_v<T, SetString>) {
                    vars.setString(session.names().findString(step.name), step.text);
                } else if constexpr (std::is_same_v<T, Shake>) {
                    ok = goOn() && runs(simulation.shake(step.position).outcome);
                } else {
                    if constexpr (std::is_same_v<T, SimulateCall>)
                        simulation.simulate(workbench::Trigger::IncomingCall, step.number, {});
                    else if constexpr (std::is_same_v<T, SimulateSms>)
                        simulation.simulate(workbench::Trigger::IncomingSms, step.number, step.text);
                    else if constexpr (std::is_same_v<T, SimulateUssd>)
                        simulation.simulate(workbench::Trigger::IncomingUssd, {}, step.text);
                    else
                        simulation.simulate(workbench::Trigger::IncomingGprs, {}, step.text);
                    // Each simulated event is followed by a run of the pending work, with the same
                    // stop and success checks as a section run.
                    ok = goOn() && runs(simulation.runPending());
                }
            },
            command.steps[i]);
    }
    // An error report outranks a stop.
    if (host.sawError())
        return StepsOutcome::ScriptError;
    // STARTUP ended by a stop reports nothing and still returns false.
    return ok ? StepsOutcome::Finished : StepsOutcome::Stopped;
}

int executeCommand(const CommandLine& command, std::ostream& out, std::ostream& err)
{
    switch (command.mode) {
    case Mode::Minimise:
        return minimiseCommand(command, out, err);
    case Mode::Image:
        return imageCommand(command, out, err);
    case Mode::Run:
        return runCommand(command, out, err);
    case Mode::Dap:
        return dap::serveDebugSession(dap::readFileDescriptor(STDIN_FILENO), out, dap::ReaderEnd::Leave);
    }
    // Reached only for a value outside the four modes.
    return kUsageError;
}

}  // namespace tarvolink::script
