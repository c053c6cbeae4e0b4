/*
 * Serves a Debug Adapter Protocol session for one script run. A reader thread frames the input and
 * queues messages in an Inbox, and the serving thread takes them one at a time, parses the JSON,
 * dispatches each request by its command name, and writes framed responses and events to `out`.
 * configurationDone runs the script on the serving thread. During that run, WAITs, section
 * boundaries and debugger pauses call back into serveNext, so requests are still answered while
 * the script runs. terminate, disconnect and closed input set stopRequested_, which the run checks
 * to end early.
 */
#include "apps/tarvolink-script/dap_session.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/tarvolink-script/dap_frames.h"
#include "apps/tarvolink-script/dap_source_lines.h"
#include "apps/tarvolink-script/script_command_line.h"
#include "apps/tarvolink-script/script_runner.h"
#include "workbench/core/expression_evaluation.h"
#include "workbench/core/script_debugger.h"
#include "workbench/core/script_session.h"
#include "workbench/core/simulation.h"
#include "workbench/core/variable_display.h"

namespace tarvolink::script::dap {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A single thread and a single stack frame are reported, always with these ids.
constexpr int kThreadId = 1;
constexpr int kFrameId = 1;

// The four scopes of the one frame, by variablesReference.
enum Scope : int { kSystemVariables = 1, kUserVariables, kUserStrings, kSystemStrings };
constexpr std::array<const char*, 4> kScopeNames{"System variables", "User variables", "User strings",
                                                 "System strings"};

// Each Incoming carries the body of one frame, a framing error, or the end of input.
struct Incoming {
    enum class Kind { Body, Malformed, Closed };
    Kind kind;
    std::string text;  // the body, or what was wrong with the frame
};

// Messages from the reader thread to the serving thread. Closed stays at the
// head once it is there.
class Inbox {
public:
    // The notify comes after the lock is released, so the woken thread does not block on the
    // mutex.
    void push(Incoming item)
    {
        {
            const std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    // The next message; none when `deadline` came first.
    std::optional<Incoming> take(std::optional<Clock::time_point> deadline)
    {
        std::unique_lock lock(mutex_);
        const auto any = [this] { return !items_.empty(); };
        if (!deadline)
            ready_.wait(lock, any);
        else if (!ready_.wait_until(lock, *deadline, any))
            return std::nullopt;
        Incoming item = items_.front();
        if (item.kind != Incoming::Kind::Closed)
            items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Incoming> items_;
};

// Runs on the reader thread until read returns 0. Every whole frame in each chunk is queued before
// the next read.
void readInput(const ReadBytes& read, Inbox& inbox)
{
    FrameReader reader;
    std::array<char, 4096> buffer{};
    std::string body;
    for (;;) {
        const size_t got = read(buffer.data(), buffer.size());
        if (got == 0) {
            inbox.push({Incoming::Kind::Closed, {}});
            return;
        }
        reader.feed(std::string_view(buffer.data(), got));
        for (FrameOutcome outcome = reader.next(body); outcome != FrameOutcome::NeedMore; outcome = reader.next(body)) {
            if (outcome == FrameOutcome::Body)
                inbox.push({Incoming::Kind::Body, std::move(body)});
            else
                inbox.push({Incoming::Kind::Malformed,
                            outcome == FrameOutcome::BadHeader ? "bad frame header" : "bad Content-Length"});
            // Resets the moved-from body before it is reused for the next frame.
            body.clear();
        }
    }
}

// ------------------------------------------------------------ JSON fields

const json* member(const json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textField(const json& object, const char* key)
{
    const json* value = member(object, key);
    // Returns a value only for a JSON string. A number or null gives nothing.
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<long long> integerField(const json& object, const char* key)
{
    const json* value = member(object, key);
    // Returns a value only for a JSON integer, so 3.0 or "3" gives nothing.
    return value && value->is_number_integer() ? std::optional(value->get<long long>()) : std::nullopt;
}

bool flagField(const json& object, const char* key, bool otherwise = false)
{
    const json* value = member(object, key);
    return value && value->is_boolean() ? value->get<bool>() : otherwise;
}

// Returns a shared empty object when "arguments" is missing or is not an object, so handlers can
// read fields without checking.
const json& arguments(const json& request)
{
    static const json kNone = json::object();
    const json* value = member(request, "arguments");
    return value && value->is_object() ? *value : kNone;
}

// The "seq" of a body that is no valid JSON, when it can still be read.
std::optional<long long> seqOfBrokenBody(std::string_view body)
{
    const size_t key = body.find("\"seq\"");
    if (key == std::string_view::npos)
        return std::nullopt;
    size_t at = body.find_first_not_of(" \t\r\n", key + 5);
    if (at == std::string_view::npos || body[at] != ':')
        return std::nullopt;
    at = body.find_first_not_of(" \t\r\n", at + 1);
    long long seq = 0;
    size_t digits = 0;
    for (; at < body.size() && digits < 12 && std::isdigit(static_cast<unsigned char>(body[at])); ++at, ++digits)
        seq = seq * 10 + (body[at] - '0');
    return digits > 0 ? std::optional(seq) : std::nullopt;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Any value outside the listed cases is reported as a pause.
const char* reasonName(workbench::StopReason reason)
{
    switch (reason) {
    case workbench::StopReason::Entry:
        return "entry";
    case workbench::StopReason::Breakpoint:
        return "breakpoint";
    case workbench::StopReason::DataBreakpoint:
        return "data breakpoint";
    case workbench::StopReason::Step:
        return "step";
    case workbench::StopReason::Pause:
        return "pause";
    }
    return "pause";
}

// On a filesystem error the path is returned unchanged. Breakpoint keys and the launched path both
// pass through here, so they compare alike.
std::string canonicalPath(const std::string& path)
{
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

class DebugServer;

// The run's surroundings: debug lines become output events, WAIT serves
// requests while it sleeps, the steps ask the server before each run.
class DapHost final : public StepsHost {
public:
    // Connects the script run to the server, so that debug and minimiser lines become output
    // events, waits and section boundaries serve requests, and script errors show their source
    // line.
    DapHost(DebugServer& server, bool minimiserLog) : server_(server), minimiserLog_(minimiserLog) {}
    void appendDebugLine(std::string_view line) override;
    void appendMinimiserLine(std::string_view line) override;
    void waitMs(uint32_t ms) override;
    void scriptErrorAt(const workbench::ScriptErrorPlace& place) override;
    bool goOn() override;

private:
    DebugServer& server_;
    bool minimiserLog_;
    // Only the time this budget grants is slept, and a grant of zero skips the sleep.
    WaitBudget budget_;
};

// A breakpoint as the client set it: file line as the client counts.
struct LineBreakpoint {
    int id;
    int line;
};

class DebugServer final : public workbench::PauseHandler {
public:
    // The inbox and the stream are borrowed and must outlive the server.
    DebugServer(Inbox& inbox, std::ostream& out) : inbox_(inbox), out_(out) {}

    // The loop ends on closed input or a disconnect. A launched run that never ended still sends
    // exited and terminated, and the disconnect is answered last, after those events.
    int serve()
    {
        while (!inputClosed_ && !disconnect_)
            (void)serveNext(std::nullopt);
        if (program_ && !ended_)
            sendEnd();
        if (disconnect_)
            respond(*disconnect_);
        return exitCode_;
    }

    // ---- the host's hooks
    void output(std::string_view category, std::string_view line)
    {
        // Each output event carries one line plus a newline.
        std::string text(line);
        text += '\n';
        event("output", {{"category", category}, {"output", std::move(text)}});
    }

    void errorAt(const workbench::ScriptErrorPlace& place)
    {
        // Writes nothing when the session has no source line for this place.
        if (const std::string line = program_->session->errorSourceLine(place); !line.empty())
            output("console", line);
    }

    // A WAIT: requests are served meanwhile; a pause or stop ends it early.
    void sleep(std::chrono::milliseconds granted)
    {
        // For example, a 500 ms grant serves messages until 500 ms have passed, and serveNext
        // returns false at that deadline. A stop or a pause request returns earlier so the
        // debugger can act.
        const Clock::time_point until = Clock::now() + granted;
        while (!stopRequested_ && !pauseWanted_ && serveNext(until)) {
        }
    }

    // Between section runs: serves what has come; false once stopped.
    bool goOn()
    {
        // A deadline of now takes only what is already queued, so a run is never held up waiting
        // for the client.
        while (!stopRequested_ && serveNext(Clock::now())) {
        }
        return !stopRequested_;
    }

private:
    // The members are built in this order from one another (the session from host, simulation and
    // debugger from the session), and are destroyed in reverse, dependents first.
    struct Program {
        CommandLine command;
        std::string path;  // canonical
        std::unique_ptr<SourceLines> lines;
        std::unique_ptr<DapHost> host;
        std::unique_ptr<workbench::ScriptSession> session;
        std::unique_ptr<workbench::Simulation> simulation;
        std::unique_ptr<workbench::ScriptDebugger> debugger;
    };

    using Handler = void (DebugServer::*)(const json& request);

    // ---- messages out
    void send(json message)
    {
        // Outgoing messages are numbered from 1, one for each message sent.
        message["seq"] = ++seq_;
        // `replace` swaps invalid UTF-8 in script output for a replacement character instead of
        // throwing. Each message is flushed at once.
        out_ << frame(message.dump(-1, ' ', false, json::error_handler_t::replace)) << std::flush;
    }

    void event(std::string_view name, json body = json::object())
    {
        send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
    }

    void respond(const json& request, json body = json::object())
    {
        // A request without seq or command is answered with 0 and an empty command.
        send({{"type", "response"},
              {"request_seq", integerField(request, "seq").value_or(0)},
              {"success", true},
              {"command", textField(request, "command").value_or("")},
              {"body", std::move(body)}});
    }

    void fail(long long requestSeq, std::string_view command, std::string_view message)
    {
        send({{"type", "response"},
              {"request_seq", requestSeq},
              {"success", false},
              {"command", command},
              {"message", message}});
    }

    void fail(const json& request, std::string_view message)
    {
        fail(integerField(request, "seq").value_or(0), textField(request, "command").value_or(""), message);
    }

    // exited, then terminated.
    void sendEnd()
    {
        // ended_ is set before the events go out, so no caller sends them a second time.
        ended_ = true;
        event("exited", {{"exitCode", exitCode_}});
        event("terminated");
    }

    // ---- messages in
    // Takes one message (waiting until `deadline`, none: for ever) and
    // handles it; false when none came.
    bool serveNext(std::optional<Clock::time_point> deadline)
    {
        const std::optional<Incoming> item = inbox_.take(deadline);
        if (!item)
            return false;
        switch (item->kind) {
        // Closed input also stops a running or paused script.
        case Incoming::Kind::Closed:
            inputClosed_ = true;
            requestStop();
            break;
        case Incoming::Kind::Malformed:
            output("console", "tarvolink-script: " + item->text + ", message dropped");
            break;
        case Incoming::Kind::Body:
            handleBody(item->text);
            break;
        }
        return true;
    }

    void handleBody(const std::string& body)
    {
        // Parsing without exceptions gives a discarded value for broken JSON.
        const json message = json::parse(body, nullptr, false);
        if (message.is_discarded()) {
            if (const auto seq = seqOfBrokenBody(body))
                fail(*seq, "", "invalid JSON");
            else
                output("console", "tarvolink-script: a message that is no JSON was dropped");
            return;
        }
        if (!message.is_object()) {
            output("console", "tarvolink-script: a message that is no JSON object was dropped");
            return;
        }
        const auto type = textField(message, "type");
        // Responses and events from the client are ignored without an answer.
        if (type == "response" || type == "event")
            return;  // the client's answers to nothing this server asks
        const auto seq = integerField(message, "seq");
        const auto command = textField(message, "command");
        if (!seq) {
            output("console", "tarvolink-script: a message without a seq was dropped");
            return;
        }
        // A message with a seq whose type is not "request", or that has no command, gets a failure
        // response.
        if (type != "request" || !command) {
            fail(*seq, command.value_or(""), "not a request");
            return;
        }
        // next and stepIn map to the same handler, so both step.
        static const std::pair<std::string_view, Handler> kHandlers[] = {
            {"initialize", &DebugServer::initialize},
            {"launch", &DebugServer::launch},
            {"setBreakpoints", &DebugServer::setBreakpoints},
            {"setExceptionBreakpoints", &DebugServer::setExceptionBreakpoints},
            {"dataBreakpointInfo", &DebugServer::dataBreakpointInfo},
            {"setDataBreakpoints", &DebugServer::setDataBreakpoints},
            {"configurationDone", &DebugServer::configurationDone},
            {"threads", &DebugServer::threads},
            {"stackTrace", &DebugServer::stackTrace},
            {"scopes", &DebugServer::scopes},
            {"variables", &DebugServer::variables},
            {"setVariable", &DebugServer::setVariable},
            {"evaluate", &DebugServer::evaluate},
            {"continue", &DebugServer::resumeContinue},
            {"next", &DebugServer::resumeStep},
            {"stepIn", &DebugServer::resumeStep},
            {"pause", &DebugServer::pause},
            {"terminate", &DebugServer::terminate},
            {"disconnect", &DebugServer::disconnect},
        };
        const auto handler = std::find_if(std::begin(kHandlers), std::end(kHandlers),
                                          [&](const auto& entry) { return entry.first == *command; });
        if (handler == std::end(kHandlers)) {
            fail(message, "unknown request: " + *command);
            return;
        }
        // A json::exception from a handler, such as a failed get, becomes a failure response.
        // Other exceptions pass on.
        try {
            (this->*handler->second)(message);
        } catch (const json::exception& e) {
            fail(message, e.what());
        }
    }

    // ---- requests
    void initialize(const json& request)
    {
        // The default is true, so a client that omits the field is taken to count lines from 1.
        linesStartAt1_ = flagField(arguments(request), "linesStartAt1", true);
        respond(request, {{"supportsConfigurationDoneRequest", true},
                          {"supportsSetVariable", true},
                          {"supportsDataBreakpoints", true},
                          {"supportsEvaluateForHovers", true},
                          {"supportsTerminateRequest", true}});
        // The initialized event follows the response.
        event("initialized");
    }

    void launch(const json& request)
    {
        // A session allows one launch, and later ones fail.
        if (program_) {
            fail(request, "already launched");
            return;
        }
        const json& args = arguments(request);
        const auto file = textField(args, "program");
        if (!file || file->empty()) {
            fail(request, "launch needs a program (the script file)");
            return;
        }
        // The steps of `run`'s command line, checked by its own parser.
        std::vector<std::string> line{"run", *file};
        if (const json* steps = member(args, "steps")) {
            if (!steps->is_array() ||
                !std::all_of(steps->begin(), steps->end(), [](const json& step) { return step.is_string(); })) {
                fail(request, "steps must be a list of strings");
                return;
            }
            for (const json& step : *steps)
                line.push_back(step.get<std::string>());
        }
        ParseResult parsed = parseCommandLine(line);
        if (!parsed.command) {
            fail(request, parsed.error);
            return;
        }
        std::string error;
        auto sections = loadRunScript(*parsed.command, error);
        // The file again for its line numbers; a pipe was read up by the
        // load, and its lines stay unknown (no breakpoint is verified).
        std::string bytes;
        // Only a regular file is read again. Otherwise bytes stays empty, and SourceLines then
        // maps no line.
        if (std::error_code ec; std::filesystem::is_regular_file(*file, ec)) {
            std::ifstream in(*file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (!sections) {
            fail(request, error);
            return;
        }
        auto program = std::make_unique<Program>();
        program->command = std::move(*parsed.command);
        program->path = canonicalPath(*file);
        program->lines = std::make_unique<SourceLines>(bytes);
        program->host = std::make_unique<DapHost>(*this, program->command.minimiserLog);
        program->session = std::make_unique<workbench::ScriptSession>(*program->host, ".");
        program->session->setSections(std::move(*sections));
        program->simulation = std::make_unique<workbench::Simulation>(*program->session);
        program->debugger = std::make_unique<workbench::ScriptDebugger>(*program->session, *this);
        // Missing or non-boolean stopOnEntry means no stop.
        program->debugger->setStopOnEntry(flagField(args, "stopOnEntry"));
        program_ = std::move(program);
        respond(request);
        // Breakpoints set before the launch are checked now.
        for (const auto& [path, set] : breakpoints_)
            for (const json& state : applyBreakpoints(path))
                event("breakpoint", {{"reason", "changed"}, {"breakpoint", state}});
    }

    void setBreakpoints(const json& request)
    {
        const json& args = arguments(request);
        const auto path = textField(member(args, "source") ? *member(args, "source") : json::object(), "path");
        if (!path) {
            fail(request, "setBreakpoints needs source.path");
            return;
        }
        std::vector<LineBreakpoint> set;
        // Entries without an integer line are skipped. Every call gives its breakpoints new ids,
        // which keep increasing for the whole session.
        if (const json* list = member(args, "breakpoints"); list && list->is_array())
            for (const json& breakpoint : *list)
                if (const auto line = integerField(breakpoint, "line"))
                    set.push_back({++breakpointIds_, static_cast<int>(*line)});
        const std::string file = canonicalPath(*path);
        // Each call replaces the file's whole set, so an empty list clears it.
        breakpoints_[file] = std::move(set);
        respond(request, {{"breakpoints", applyBreakpoints(file)}});
    }

    // Hands a file's breakpoints to the debugger; their states.
    json applyBreakpoints(const std::string& file)
    {
        json states = json::array();
        // operator[] inserts an empty set for a file that has none.
        const std::vector<LineBreakpoint>& set = breakpoints_[file];
        const bool ours = program_ && file == program_->path;
        std::array<std::vector<int>, engine::kSectionCount> perSection;
        for (const LineBreakpoint& breakpoint : set) {
            json state = {{"id", breakpoint.id}, {"line", breakpoint.line}, {"verified", false}};
            const auto at =
                ours ? program_->lines->sectionLineOf(breakpoint.line - (linesStartAt1_ ? 1 : 0)) : std::nullopt;
            if (!program_) {
                state["message"] = "not checked before the launch";
            } else if (!ours) {
                state["message"] = "not the launched program";
            } else if (!at) {
                state["message"] = "not a line of a section";
            } else {
                const std::vector<int> code = workbench::codeLines(program_->session->sectionText(at->section));
                // binary_search needs codeLines to list lines in ascending order.
                if (std::binary_search(code.begin(), code.end(), at->line)) {
                    state["verified"] = true;
                    perSection[static_cast<size_t>(at->section)].push_back(at->line);
                } else {
                    state["message"] = "no statement starts on this line";
                }
            }
            states.push_back(std::move(state));
        }
        // For the launched file every section gets its list, including empty ones, so removed
        // breakpoints are cleared. Other files leave the debugger as it is.
        if (ours)
            for (int section = 0; section < engine::kSectionCount; ++section)
                program_->debugger->setBreakpoints(section, perSection[static_cast<size_t>(section)]);
        return states;
    }

    // No exception filters are offered, so this always answers with an empty list.
    void setExceptionBreakpoints(const json& request) { respond(request, {{"breakpoints", json::array()}}); }

    // The name a client names a variable by, when the program has it.
    std::optional<std::string> knownName(std::string_view name) const
    {
        if (!program_ || name.empty())
            return std::nullopt;
        const std::string wanted = upper(name);
        const workbench::VariableNameTable& names = program_->session->names();
        // A name ending in '$' is looked up as a string variable, and any other as a numeric one.
        // For example, "count" is searched as "COUNT".
        const int slot = wanted.back() == '$' ? names.findString(wanted) : names.findNumeric(wanted);
        return slot >= 0 ? std::optional(wanted) : std::nullopt;
    }

    void dataBreakpointInfo(const json& request)
    {
        const std::string name = textField(arguments(request), "name").value_or("");
        // The dataId is the uppercased name, which setDataBreakpoints passes to addWatch.
        if (const auto known = knownName(name))
            respond(request, {{"dataId", *known},
                              {"description", *known},
                              {"accessTypes", json::array({"write"})},
                              {"canPersist", false}});
        else
            respond(request, {{"dataId", nullptr}, {"description", "no such variable: " + name}});
    }

    void setDataBreakpoints(const json& request)
    {
        json states = json::array();
        const json* list = member(arguments(request), "breakpoints");
        if (program_) {
            // Every existing watch is removed first, so the request replaces the whole set. A copy
            // of the list is iterated because removing changes it.
            const std::vector<std::string> old = program_->debugger->watches();
            for (const std::string& name : old)
                (void)program_->debugger->removeWatch(name);
        }
        if (list && list->is_array()) {
            for (const json& breakpoint : *list) {
                const std::string name = textField(breakpoint, "dataId").value_or("");
                json state = {{"verified", false}};
                // Before a launch, every entry is answered unverified and nothing is stored.
                if (!program_)
                    state["message"] = "launch first";
                else if (program_->debugger->addWatch(name) == workbench::WatchOutcome::NoSuchName)
                    state["message"] = "no such variable: " + name;
                else
                    state["verified"] = true;
                states.push_back(std::move(state));
            }
        }
        respond(request, {{"breakpoints", std::move(states)}});
    }

    void configurationDone(const json& request)
    {
        if (!program_) {
            fail(request, "launch first");
            return;
        }
        // A program runs once. started_ blocks a second configurationDone, and ended_ blocks a run
        // after terminate.
        if (started_ || ended_) {
            fail(request, started_ ? "the program has already started" : "the run has been ended");
            return;
        }
        // The response goes out before the run, because runSteps returns only when the whole
        // program has finished or stopped.
        respond(request);
        started_ = true;
        running_ = true;
        const StepsOutcome outcome =
            runSteps(program_->command, *program_->session, *program_->simulation, *program_->host);
        running_ = false;
        // Variables are printed only after the run, one stdout event per line.
        if (program_->command.printVariables) {
            std::ostringstream lines;
            printVariables(*program_->session, lines);
            std::istringstream in(lines.str());
            for (std::string line; std::getline(in, line);)
                output("stdout", line);
        }
        exitCode_ = outcome == StepsOutcome::ScriptError ? kScriptError : kSucceeded;
        sendEnd();
    }

    void threads(const json& request)
    {
        // Always one thread, named "unit".
        respond(request, {{"threads", json::array({{{"id", kThreadId}, {"name", "unit"}}})}});
    }

    void stackTrace(const json& request)
    {
        if (!pausedAt_) {
            fail(request, "not paused");
            return;
        }
        const workbench::PausePlace& place = *pausedAt_;
        const SourceLines& lines = *program_->lines;
        const int fileLine = lines.fileLineOf(place.section, std::max(place.sourceLine, 0));
        const std::filesystem::path path(program_->path);
        json top = {{"id", kFrameId},
                    {"name", workbench::kSectionMarkers[static_cast<size_t>(place.section)].substr(4)},
                    {"line", fileLine < 0 ? 0 : fileLine + (linesStartAt1_ ? 1 : 0)},
                    {"column", linesStartAt1_ ? 1 : 0},
                    {"source", {{"name", path.filename().string()}, {"path", path.string()}}}};
        respond(request, {{"stackFrames", json::array({std::move(top)})}, {"totalFrames", 1}});
    }

    void scopes(const json& request)
    {
        json list = json::array();
        // Lists the four scopes as references 1 to 4, named from kScopeNames.
        for (int ref = kSystemVariables; ref <= kSystemStrings; ++ref)
            list.push_back({{"name", kScopeNames[static_cast<size_t>(ref - 1)]},
                            {"variablesReference", ref},
                            {"expensive", false}});
        respond(request, {{"scopes", std::move(list)}});
    }

    // The slots of a scope, and whether they are strings.
    std::vector<int> scopeSlots(int ref) const
    {
        const workbench::VariableNameTable& names = program_->session->names();
        switch (ref) {
        case kSystemVariables: {
            // System numeric slots are listed only when they have a name.
            std::vector<int> slots;
            for (int slot = 0; slot < engine::kSystemNumericSlots; ++slot)
                if (!names.numericName(slot).empty())
                    slots.push_back(slot);
            return slots;
        }
        case kUserVariables:
            return workbench::namedUserNumericSlots(names);
        case kUserStrings:
            return workbench::namedUserStringSlots(names);
        case kSystemStrings:
            return workbench::namedSystemStringSlots(names);
        // An unknown reference gives no slots.
        default:
            return {};
        }
    }

    static bool isStringScope(int ref) { return ref == kUserStrings || ref == kSystemStrings; }

    std::string shownValue(int ref, int slot) const
    {
        const engine::VariableStore& store = program_->session->variables();
        // Strings have their line breaks escaped, and numbers are formatted for display.
        return isStringScope(ref) ? escapeLineBreaks(store.string(slot)) : workbench::formatValue(store.number(slot));
    }

    void variables(const json& request)
    {
        const int ref = static_cast<int>(integerField(arguments(request), "variablesReference").value_or(0));
        // Fails for references outside 1 to 4, and when no program has been launched.
        if (!program_ || ref < kSystemVariables || ref > kSystemStrings) {
            fail(request, "no such variables");
            return;
        }
        const workbench::VariableNameTable& names = program_->session->names();
        json list = json::array();
        for (const int slot : scopeSlots(ref)) {
            const std::string name(isStringScope(ref) ? names.stringName(slot) : names.numericName(slot));
            list.push_back(
                {{"name", name}, {"value", shownValue(ref, slot)}, {"variablesReference", 0}, {"evaluateName", name}});
        }
        respond(request, {{"variables", std::move(list)}});
    }

    void setVariable(const json& request)
    {
        const json& args = arguments(request);
        const int ref = static_cast<int>(integerField(args, "variablesReference").value_or(0));
        // The uppercased name must exactly match a slot name within the given scope.
        const std::string name = upper(textField(args, "name").value_or(""));
        const std::string value = textField(args, "value").value_or("");
        // Without a program the slot list is empty, so the search finds nothing and `names` is
        // never dereferenced.
        const std::vector<int> slots = program_ ? scopeSlots(ref) : std::vector<int>{};
        const workbench::VariableNameTable* names = program_ ? &program_->session->names() : nullptr;
        const auto slot = std::find_if(slots.begin(), slots.end(), [&](int s) {
            return (isStringScope(ref) ? names->stringName(s) : names->numericName(s)) == name;
        });
        if (slot == slots.end()) {
            fail(request, "no such variable: " + name);
            return;
        }
        engine::VariableStore& store = program_->session->variables();
        if (isStringScope(ref)) {
            store.setString(*slot, value);
        } else {
            float number = 0.0f;
            // When the value cannot be read as a number, the variable keeps its old value.
            if (!workbench::readEditedValue(value, ".", number)) {
                fail(request, "not a number: " + value);
                return;
            }
            store.setNumber(*slot, number);
        }
        // Answers with the value as stored and shown after the change.
        respond(request, {{"value", shownValue(ref, *slot)}, {"variablesReference", 0}});
    }

    void evaluate(const json& request)
    {
        // started_ is set only after a launch, so program_ exists past this check.
        if (!started_) {
            fail(request, "the program has not started");
            return;
        }
        workbench::ScriptSession& session = *program_->session;
        const workbench::Evaluation result =
            workbench::evaluateExpression(textField(arguments(request), "expression").value_or(""), session.names(),
                                          session.variables(), session.flash());
        if (result.outcome == workbench::EvaluationOutcome::Error)
            fail(request, result.text);
        else
            respond(request, {{"result", result.text}, {"variablesReference", 0}});
    }

    void resume(const json& request, workbench::ResumeKind kind, json body)
    {
        if (!pausedAt_) {
            fail(request, "not paused");
            return;
        }
        // Storing resume_ ends the serving loop in paused().
        resume_ = workbench::Resume{kind, -1, -1};
        respond(request, std::move(body));
    }

    void resumeContinue(const json& request)
    {
        resume(request, workbench::ResumeKind::Continue, {{"allThreadsContinued", true}});
    }

    void resumeStep(const json& request) { resume(request, workbench::ResumeKind::Step, json::object()); }

    // Outside a running, unpaused script the request is only answered. pauseWanted_ ends a WAIT
    // early so the debugger can stop at the next statement.
    void pause(const json& request)
    {
        if (running_ && !pausedAt_) {
            program_->debugger->requestPause();
            pauseWanted_ = true;
        }
        respond(request);
    }

    // stopRequested_ ends every serving loop that a run is in (waits, goOn and paused) and makes
    // goOn return false.
    void requestStop()
    {
        stopRequested_ = true;
        // The debugger asks before the next statement, where it stops.
        if (running_ && !pausedAt_)
            program_->debugger->requestPause();
    }

    void terminate(const json& request)
    {
        requestStop();
        respond(request);
        // A program launched but not running has its end sent here. A running one sends its end
        // from configurationDone once the run returns.
        if (program_ && !running_ && !ended_)
            sendEnd();
    }

    void disconnect(const json& request)
    {
        requestStop();
        // serve answers the stored request after its loop ends, once the run has stopped.
        disconnect_ = request;  // answered once the run has ended
    }

    // ---- pauses
    workbench::Resume paused(const workbench::PausePlace& place) override
    {
        if (!stopRequested_) {
            pauseWanted_ = false;
            for (const std::string& line : workbench::pauseReport(place))
                output("console", line);
            json body = {{"reason", reasonName(place.reason)}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
            // Several changes are joined with "; ", for example "A changed from 1 to 2; B changed
            // from 0 to 5".
            if (!place.changes.empty()) {
                std::string changes;
                for (const workbench::WatchChange& change : place.changes)
                    changes += (changes.empty() ? "" : "; ") + change.name + " changed from " + change.before + " to " +
                               change.after;
                body["description"] = changes;
                body["text"] = changes;
            }
            event("stopped", std::move(body));
            pausedAt_ = place;
            while (!resume_ && !stopRequested_)
                (void)serveNext(std::nullopt);
            pausedAt_.reset();
        }
        // A stop may have arrived while paused, and it takes priority over any resume.
        if (stopRequested_)
            return {workbench::ResumeKind::Stop, -1, -1};
        const workbench::Resume chosen = *resume_;
        // Cleared so that the next pause waits for a new resume request.
        resume_.reset();
        return chosen;
    }

    Inbox& inbox_;
    std::ostream& out_;
    long long seq_ = 0;
    bool linesStartAt1_ = true;
    std::unique_ptr<Program> program_;
    std::map<std::string, std::vector<LineBreakpoint>> breakpoints_;  // by canonical file
    int breakpointIds_ = 0;
    bool started_ = false;
    bool running_ = false;
    bool ended_ = false;
    bool stopRequested_ = false;
    bool pauseWanted_ = false;  // a pause request while running: a WAIT ends early
    bool inputClosed_ = false;
    // Holds the disconnect request until serve answers it.
    std::optional<json> disconnect_;
    std::optional<workbench::PausePlace> pausedAt_;
    std::optional<workbench::Resume> resume_;
    // Becomes kScriptError only when the run ends in a script error.
    int exitCode_ = kSucceeded;
};

void DapHost::appendDebugLine(std::string_view line)
{
    server_.output("stdout", line);
}

void DapHost::appendMinimiserLine(std::string_view line)
{
    // Minimiser lines are sent only when the command line asked for the minimiser log.
    if (minimiserLog_)
        server_.output("console", line);
}

void DapHost::waitMs(uint32_t ms)
{
    // A zero grant skips serving, so the WAIT returns at once.
    const auto granted = budget_.grant(ms);
    if (granted.count() > 0)
        server_.sleep(granted);
}

void DapHost::scriptErrorAt(const workbench::ScriptErrorPlace& place)
{
    server_.errorAt(place);
}

bool DapHost::goOn()
{
    return server_.goOn();
}

}  // namespace

// Retries after a signal interruption, and returns 0 at end of file or on any other read error,
// which the reader takes as closed input.
ReadBytes readFileDescriptor(int fd)
{
    return [fd](char* buffer, size_t room) -> size_t {
        for (;;) {
            const ssize_t got = ::read(fd, buffer, room);
            if (got >= 0)
                return static_cast<size_t>(got);
            if (errno != EINTR)
                return 0;
        }
    };
}

int serveDebugSession(ReadBytes read, std::ostream& out, ReaderEnd readerEnd)
{
    // The inbox is shared with the reader thread, so a detached reader still has it after this
    // function returns.
    auto inbox = std::make_shared<Inbox>();
    std::thread reader([inbox, read = std::move(read)] { readInput(read, *inbox); });
    int status = kSucceeded;
    {
        DebugServer server(*inbox, out);
        // The server is destroyed before the reader thread is joined or detached. A join waits
        // until read returns 0.
        status = server.serve();
    }
    if (readerEnd == ReaderEnd::Join)
        reader.join();
    else
        reader.detach();
    return status;
}

}  // namespace tarvolink::script::dap
