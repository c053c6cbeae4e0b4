// The debug adapter driven in-process: requests framed into its input,
// responses and events read back from its output.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/tarvolink-script/dap_frames.h"
#include "apps/tarvolink-script/dap_session.h"

namespace tarvolink::script::dap {
namespace {

using nlohmann::json;

// Fixture folder supplied by the build; every script path below is built from it, and expected
// error messages are built the same way, so they match only if the adapter echoes paths unchanged.
const std::string kScripts = TARVOLINK_SCRIPT_FIXTURES;
const std::string kDebugScript = kScripts + "/debug.txt";

// Requests without arguments still carry an empty "arguments" object. Transcript::response finds
// answers by seq, so the seqs in one input should be distinct.
json request(int seq, const std::string& command, json args = json::object())
{
    return {{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", std::move(args)}};
}

// Joins the framed requests in order into one byte string that serves as a whole session's input;
// an empty vector gives an empty input.
std::string framed(const std::vector<json>& requests)
{
    std::string bytes;
    for (const json& r : requests)
        bytes += frame(r.dump());
    return bytes;
}

// A whole input handed out a few bytes at a time, then closed.
ReadBytes fromText(std::string text)
{
    // The text and the count of bytes already handed out live in shared state held by the lambda,
    // so each call picks up where the previous one stopped.
    auto state = std::make_shared<std::pair<std::string, size_t>>(std::move(text), 0);
    return [state](char* buffer, size_t room) -> size_t {
        // At most seven bytes per call, so frames reach the adapter split across reads. A 20-byte
        // input goes out as 7, 7 and 6 bytes, then 0 on every later call, which ends the input.
        const size_t n = std::min({room, size_t{7}, state->first.size() - state->second});
        std::memcpy(buffer, state->first.data() + state->second, n);
        state->second += n;
        return n;
    };
}

// The exit status of serveDebugSession, left at -1 until serve sets it, and every message decoded
// from the adapter's output, in arrival order.
struct Transcript {
    int status = -1;
    std::vector<json> messages;

    // The first response whose request_seq matches. If there is none, it records a non-fatal
    // failure and returns a static null value, so the reference returned stays valid.
    const json& response(int seq) const
    {
        static const json kNone;
        for (const json& m : messages)
            if (m["type"] == "response" && m["request_seq"] == seq)
                return m;
        ADD_FAILURE() << "no response to " << seq;
        return kNone;
    }
    // Copies out every event of that name, in arrival order.
    std::vector<json> events(const std::string& name) const
    {
        std::vector<json> found;
        for (const json& m : messages)
            if (m["type"] == "event" && m["event"] == name)
                found.push_back(m);
        return found;
    }
    // Joins the body.output of every output event, so a test can search the printed text as one
    // string however the adapter split it into events.
    std::string output() const
    {
        std::string text;
        for (const json& e : events("output"))
            text += e["body"]["output"].get<std::string>();
        return text;
    }
    // Index of the first message matching, or messages.size().
    size_t indexOf(const std::string& type, const std::string& name) const
    {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i]["type"] == type && messages[i][type == "event" ? "event" : "command"] == name)
                return i;
        return messages.size();
    }
};

// Every complete body is parsed; json::parse throws on a body that is not JSON, which fails the
// test. Afterwards the reader must report NeedMore with nothing pending, so the adapter wrote only
// whole frames and no trailing bytes.
Transcript parse(const std::string& bytes)
{
    Transcript t;
    FrameReader reader;
    reader.feed(bytes);
    std::string body;
    FrameOutcome outcome;
    while ((outcome = reader.next(body)) == FrameOutcome::Body)
        t.messages.push_back(json::parse(body));
    EXPECT_EQ(outcome, FrameOutcome::NeedMore);
    EXPECT_EQ(reader.pending(), 0u);
    return t;
}

// Runs a whole session on an in-memory input, seven bytes at a time. The output is parsed only
// after serveDebugSession returns, and its return value becomes the status.
Transcript serve(const std::string& input)
{
    std::ostringstream out;
    const int status = serveDebugSession(fromText(input), out);
    Transcript t = parse(out.str());
    t.status = status;
    return t;
}

// An ostream onto a file descriptor, written through at once.
class FdBuffer final : public std::streambuf {
public:
    // Does not own fd; the server thread closes it after the session ends.
    explicit FdBuffer(int fd) : fd_(fd) {}

protected:
    // No put area is ever set up, so each character written arrives here. An eof argument is a
    // flush request; with nothing buffered, it succeeds at once.
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char byte = static_cast<char>(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    // Loops because write may take fewer bytes than asked, for example on a pipe. On an error or a
    // zero return it stops and returns the partial count, and the ostream treats a short count as
    // a failure.
    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        std::streamsize done = 0;
        while (done < n) {
            const ssize_t wrote = ::write(fd_, data + done, static_cast<size_t>(n - done));
            if (wrote <= 0)
                return done;
            done += wrote;
        }
        return done;
    }

private:
    int fd_;
};

// A client that talks to the adapter as an editor does: a request, then
// what it answers, in turn. The adapter runs on a thread of the test or as
// the real program.
class Client {
public:
    // In-process.
    Client()
    {
        // "in" carries requests to the adapter and "out" carries its replies; the test keeps in[1]
        // for writing and out[0] for reading.
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        toServer_ = in[1];
        fromServer_ = out[0];
        // The thread owns the other two ends. When the session returns, it closes writeFd so that
        // readMore sees end of file. status_ is read in finish only after join, which orders the
        // write before the read.
        server_ = std::thread([this, readFd = in[0], writeFd = out[1]] {
            FdBuffer buffer(writeFd);
            std::ostream stream(&buffer);
            status_ = serveDebugSession(readFileDescriptor(readFd), stream);
            close(writeFd);
            close(readFd);
        });
    }
    // The program, `tarvolink-script dap`.
    explicit Client(const std::string& program)
    {
        // The same pair of pipes, but the ends go to a child process.
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        child_ = fork();
        // In the child, the pipe ends become standard input and output before exec; exit status
        // 127 means the exec itself failed.
        if (child_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            execl(program.c_str(), program.c_str(), "dap", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes the child's ends. Otherwise the reply pipe would never reach end of
        // file after the child exits, and the child's input would stay open after toServer_
        // closes.
        close(in[0]);
        close(out[1]);
        toServer_ = in[1];
        fromServer_ = out[0];
    }
    ~Client()
    {
        // A test that returns early still closes the input, drains the output, and joins or reaps
        // the adapter. Destroying a joinable std::thread would call std::terminate.
        if (toServer_ >= 0 || server_.joinable() || child_ > 0)
            (void)finish();
        close(fromServer_);
    }

    int send(const std::string& command, json args = json::object())
    {
        // Requests are numbered 1, 2, 3 and so on, and each is sent in a single write; the
        // returned seq is what response() expects.
        const std::string bytes = frame(request(++seq_, command, std::move(args)).dump());
        EXPECT_EQ(::write(toServer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return seq_;
    }
    // The answer to a request sent.
    json response(int seq)
    {
        // The first untaken response to that seq; the result is returned by value.
        return waitFor([&](const json& m) { return m["type"] == "response" && m["request_seq"] == seq; });
    }
    // The next event of that name not taken yet.
    json event(const std::string& name)
    {
        // Each call takes the next matching event. Of the two breakpoint events after the launch,
        // the first call gets the first and the second call gets the second.
        return waitFor([&](const json& m) { return m["type"] == "event" && m["event"] == name; });
    }
    // Closes the input, reads the rest; the exit status.
    int finish()
    {
        // The order matters: closing the input lets the adapter see the end of its requests and
        // stop; then all remaining output is read, and only then is the thread joined or the child
        // reaped.
        if (toServer_ >= 0) {
            close(toServer_);
            toServer_ = -1;
        }
        while (readMore()) {
        }
        if (server_.joinable())
            server_.join();
        if (child_ > 0) {
            int status = 0;
            waitpid(child_, &status, 0);
            // A child killed by a signal reports -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            child_ = -1;
        }
        return status_;
    }
    const std::vector<json>& messages() const { return messages_; }
    // Unlike Transcript::output, this covers only what has been read so far, including messages
    // already taken.
    std::string output() const
    {
        std::string text;
        for (const json& m : messages_)
            if (m["type"] == "event" && m["event"] == "output")
                text += m["body"]["output"].get<std::string>();
        return text;
    }

private:
    template <typename Match>
    json waitFor(Match match)
    {
        // Each call scans from the first message and reads more whenever it reaches the end.
        // Non-matching messages stay untaken for later calls, so tests may await messages in a
        // different order from their arrival. If the output ends first, it records a failure and
        // returns an empty object.
        for (size_t i = 0;; ++i) {
            while (i >= messages_.size())
                if (!readMore()) {
                    ADD_FAILURE() << "the adapter ended without the message awaited";
                    return json::object();
                }
            if (!taken_[i] && match(messages_[i])) {
                taken_[i] = true;
                return messages_[i];
            }
        }
    }
    // Reads whatever comes (up to ten seconds); false at the end.
    bool readMore()
    {
        // A timeout or a poll error ends reading with a recorded failure; a read of zero bytes
        // means every writer has closed.
        pollfd ready{fromServer_, POLLIN, 0};
        if (poll(&ready, 1, 10'000) <= 0) {
            ADD_FAILURE() << "the adapter said nothing for ten seconds";
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(fromServer_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        // reader_ keeps a partial frame across calls. Each complete body gets an untaken flag, so
        // taken_ always stays the same length as messages_.
        reader_.feed(std::string_view(buffer, static_cast<size_t>(got)));
        std::string body;
        while (reader_.next(body) == FrameOutcome::Body) {
            messages_.push_back(json::parse(body));
            taken_.push_back(false);
        }
        return true;
    }

    // toServer_ becomes -1 once closed; child_ is positive only while an unreaped child exists;
    // status_ stays -1 until finish sets it.
    int toServer_ = -1;
    int fromServer_ = -1;
    std::thread server_;
    pid_t child_ = -1;
    int status_ = -1;
    int seq_ = 0;
    FrameReader reader_;
    std::vector<json> messages_;
    std::vector<bool> taken_;
};

// The steps are the run command's step and option words, for example "--section", "TIMER:3".
json launchArgs(const std::string& program, std::vector<std::string> steps, bool stopOnEntry = false)
{
    return {{"program", program}, {"steps", steps}, {"stopOnEntry", stopOnEntry}};
}

// Evaluates in the watch context of frame 1.
json evaluation(int seq, const std::string& expression)
{
    return request(seq, "evaluate", {{"expression", expression}, {"frameId", 1}, {"context", "watch"}});
}

// One whole session: breakpoints set before the launch, a stop at one,
// the frame and the variables, an edit, a step, evaluations, a data
// breakpoint and the end of the run.
TEST(DapSession, DebugsAScriptFromBreakpointToTheEnd)
{
    const json source = {{"path", kDebugScript}};
    Client c;
    // The initialize response must advertise data breakpoints; the adapter then sends an
    // "initialized" event.
    const json init = c.response(c.send("initialize", {{"adapterID", "tarvolink"}}));
    EXPECT_TRUE(init["body"]["supportsDataBreakpoints"]);
    c.event("initialized");
    // Before the launch nothing is verified; the launch checks them.
    const json early =
        c.response(c.send("setBreakpoints", {{"source", source}, {"breakpoints", {{{"line", 6}}, {{"line", 5}}}}}));
    // Breakpoints set before the launch come back unverified.
    EXPECT_FALSE(early["body"]["breakpoints"][0]["verified"]);
    EXPECT_TRUE(c.response(
        c.send("launch", launchArgs(kDebugScript, {"--no-minimiser-log", "--section", "TIMER:3"})))["success"]);
    const json onCode = c.event("breakpoint")["body"]["breakpoint"];
    EXPECT_TRUE(onCode["verified"]);
    EXPECT_EQ(onCode["line"], 6);
    EXPECT_FALSE(c.event("breakpoint")["body"]["breakpoint"]["verified"]);  // a comment line
    // Starts the run. No response is awaited here, because waitFor would skip past any messages
    // that come before it.
    c.send("configurationDone");

    // The first TIMER run stops at COUNT++.
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "breakpoint");
    EXPECT_EQ(c.response(c.send("threads"))["body"]["threads"].size(), 1u);
    const json top = c.response(c.send("stackTrace", {{"threadId", 1}}))["body"]["stackFrames"][0];
    EXPECT_EQ(top["name"], "TIMER");
    EXPECT_EQ(top["line"], 6);
    EXPECT_EQ(top["source"]["name"], "debug.txt");
    // There are four scopes. References 2 and 3, used below, list the user numbers (COUNT and
    // TOTAL) and the user strings.
    const json scopes = c.response(c.send("scopes", {{"frameId", 1}}))["body"]["scopes"];
    ASSERT_EQ(scopes.size(), 4u);
    EXPECT_EQ(scopes[0]["name"], "System variables");
    EXPECT_EQ(scopes[3]["name"], "System strings");
    const json user = c.response(c.send("variables", {{"variablesReference", 2}}))["body"]["variables"];
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user[0]["name"], "COUNT");
    EXPECT_EQ(user[0]["value"], "1");
    EXPECT_EQ(user[1]["name"], "TOTAL");
    const json strings = c.response(c.send("variables", {{"variablesReference", 3}}))["body"]["variables"];
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0]["value"], "unit");
    // The lower-case name is accepted and matched to COUNT.
    const json set = c.response(c.send("setVariable", {{"variablesReference", 2}, {"name", "count"}, {"value", "10"}}));
    EXPECT_EQ(set["body"]["value"], "10");

    // One statement on: the IF, COUNT++ done on the edited value.
    EXPECT_TRUE(c.response(c.send("next", {{"threadId", 1}}))["success"]);
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "step");
    EXPECT_EQ(c.response(c.send("stackTrace", {{"threadId", 1}}))["body"]["stackFrames"][0]["line"], 7);
    // COUNT * 2 = 22 means COUNT is 11: the edited value 10 plus the COUNT++ executed by the step.
    EXPECT_EQ(c.response(c.send("evaluate", {{"expression", "COUNT * 2"}}))["body"]["result"], "22");
    EXPECT_EQ(c.response(c.send("evaluate", {{"expression", "NAME$ + \"!\""}}))["body"]["result"], "\"unit!\"");
    const json unknown = c.response(c.send("evaluate", {{"expression", "BOGUS"}}));
    EXPECT_FALSE(unknown["success"]);
    EXPECT_EQ(unknown["message"], "no such variable: BOGUS");
    // A write in an expression goes to a copy.
    EXPECT_EQ(c.response(c.send("evaluate", {{"expression", "FLASHWRITEVALUE(3, 9)"}}))["body"]["result"], "1");
    // The write reported 1, yet the read gives 0, so the script's own memory was left unchanged.
    EXPECT_EQ(c.response(c.send("evaluate", {{"expression", "FLASHREADVALUE(3)"}}))["body"]["result"], "0");

    // A data breakpoint on TOTAL, the line breakpoint gone.
    const json info = c.response(c.send("dataBreakpointInfo", {{"variablesReference", 2}, {"name", "total"}}));
    // A lower-case name maps to the upper-case dataId TOTAL.
    EXPECT_EQ(info["body"]["dataId"], "TOTAL");
    const json watches =
        c.response(c.send("setDataBreakpoints", {{"breakpoints", {{{"dataId", "TOTAL"}}, {{"dataId", "NOPE"}}}}}));
    EXPECT_TRUE(watches["body"]["breakpoints"][0]["verified"]);
    EXPECT_FALSE(watches["body"]["breakpoints"][1]["verified"]);
    // With the line breakpoint cleared, the continue can stop only on the data breakpoint.
    c.response(c.send("setBreakpoints", {{"source", source}, {"breakpoints", json::array()}}));
    c.response(c.send("continue", {{"threadId", 1}}));
    const json changed = c.event("stopped")["body"];
    EXPECT_EQ(changed["reason"], "data breakpoint");
    // TOTAL becomes 22 on this run, after COUNT reached 11.
    EXPECT_EQ(changed["description"], "TOTAL changed from 0 to 22");

    // With no breakpoints left, the rest of the run goes to the end with exit code 0.
    c.response(c.send("setDataBreakpoints", {{"breakpoints", json::array()}}));
    c.response(c.send("continue", {{"threadId", 1}}));
    EXPECT_EQ(c.event("exited")["body"]["exitCode"], 0);
    c.event("terminated");
    EXPECT_TRUE(c.response(c.send("disconnect"))["success"]);
    EXPECT_EQ(c.finish(), 0);

    // Every response to a test request must have succeeded, except the one refused BOGUS
    // evaluation.
    for (const json& m : c.messages()) {
        if (m["type"] == "response" && m["request_seq"] != 0) {
            const bool refused = m["command"] == "evaluate" && m["message"] == "no such variable: BOGUS";
            EXPECT_TRUE(m["success"] || refused) << m.dump();
        }
    }
    const std::string output = c.output();
    EXPECT_NE(output.find("Paused at TIMER line 2 (breakpoint)\n"), std::string::npos) << output;
    EXPECT_NE(output.find("TOTAL changed from 0 to 22\n"), std::string::npos) << output;
    // TIMER:3 after the edit to 10 prints counts 11, 12 and 13. Count 11 comes before the
    // data-breakpoint note, and 12 and 13 follow it back to back.
    const size_t first = output.find("SMS to: 0820000000, count 11\n");
    EXPECT_LT(first, output.find("TOTAL changed from 0 to 22\n"));
    EXPECT_NE(output.find("SMS to: 0820000000, count 12\nSMS to: 0820000000, count 13\n", first), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Minimising"), std::string::npos);  // --no-minimiser-log
}

TEST(DapSession, RefusesWhatItCannotDo)
{
    // The whole session is one input, and answers are looked up by seq. Launches 2 to 4 fail, and
    // launch 5 succeeds with a stop on entry, so requests 7 to 12 meet a paused program.
    const Transcript t = serve(framed({
        request(1, "initialize"),
        request(2, "launch", launchArgs(kDebugScript, {"--section", "LUNCH"})),
        request(3, "launch", launchArgs(kScripts + "/no-such.txt", {})),
        request(4, "launch", launchArgs(kDebugScript, {"--set", "MISSING=1"})),
        request(5, "launch", launchArgs(kDebugScript, {}, true)),
        request(6, "configurationDone"),
        // Paused on entry.
        evaluation(7, "BOGUS + 1"),
        evaluation(8, "(COUNT + 1"),
        request(9, "setVariable", {{"variablesReference", 2}, {"name", "COUNT"}, {"value", "1e39"}}),
        request(10, "stepOut", {{"threadId", 1}}),
        request(11, "setBreakpoints",
                {{"source", {{"path", kScripts + "/counter.txt"}}}, {"breakpoints", {{{"line", 2}}}}}),
        request(12, "setBreakpoints",
                {{"source", {{"path", kDebugScript}}}, {"breakpoints", {{{"line", 4}}, {{"line", 99}}}}}),
        request(13, "configurationDone"),
        request(14, "disconnect"),
    }));
    EXPECT_EQ(t.response(2)["message"], "unknown section 'LUNCH' (STARTUP, TIMER, CALL, SMS, MOVEMENT, USSD or GPRS)");
    EXPECT_EQ(t.response(3)["message"], "cannot read " + kScripts + "/no-such.txt: no such file");
    EXPECT_EQ(t.response(4)["message"], "--set MISSING: no such numeric variable in " + kDebugScript);
    EXPECT_TRUE(t.response(5)["success"]);
    EXPECT_EQ(t.events("stopped")[0]["body"]["reason"], "entry");
    EXPECT_EQ(t.response(7)["message"], "no such variable: BOGUS");
    EXPECT_EQ(t.response(8)["message"], "Error --> (COUNT + 1; Expected: )");
    // 1e39 is larger than the largest float.
    EXPECT_EQ(t.response(9)["message"], "not a number: 1e39");  // outside a float
    EXPECT_EQ(t.response(10)["message"], "unknown request: stepOut");
    EXPECT_EQ(t.response(11)["body"]["breakpoints"][0]["message"], "not the launched program");
    EXPECT_EQ(t.response(12)["body"]["breakpoints"][0]["message"], "not a line of a section");  // a marker
    EXPECT_EQ(t.response(12)["body"]["breakpoints"][1]["message"], "not a line of a section");
    // configurationDone is refused the second time, once the run has begun.
    EXPECT_EQ(t.response(13)["message"], "the program has already started");
    // Once the input ends, the run still finishes with exit code 0.
    EXPECT_EQ(t.events("exited")[0]["body"]["exitCode"], 0);
}

TEST(DapSession, ScriptErrorGivesExitCodeOne)
{
    // A script error inside TIMER makes the exited event carry 1, and serveDebugSession's own
    // status becomes 1 too.
    Client c;
    c.response(c.send("initialize"));
    c.response(c.send("launch", launchArgs(kScripts + "/broken_timer.txt", {"--section", "TIMER"})));
    c.send("configurationDone");
    EXPECT_EQ(c.event("exited")["body"]["exitCode"], 1);
    c.event("terminated");
    c.response(c.send("disconnect"));
    EXPECT_EQ(c.finish(), 1);
    // The error text reaches the client as output events.
    EXPECT_NE(c.output().find("Error on line 1 when processing 'number' --> 5 = 3\n"), std::string::npos) << c.output();
    EXPECT_NE(c.output().find("Source line 2 of TIMER --> 5 = 3\n"), std::string::npos) << c.output();
}

// Bad frames and messages: an error response where the request's seq can be
// read, a note on the output otherwise; the next request is served.
TEST(DapSession, MalformedInputIsAnsweredAndTheSessionGoesOn)
{
    // Each case is raw bytes placed before a good threads request and a good disconnect.
    struct Case {
        std::string bytes;
        int errorSeq;  // 0: an output note instead
        const char* text;
    };
    const Case cases[] = {
        {"Content-Length: abc\r\n\r\n{}", 0, "bad Content-Length"},
        {"Content-Length: 99999999\r\n\r\n", 0, "bad Content-Length"},
        {"Content-Type: json\r\n\r\n{}", 0, "bad frame header"},
        {"Content-Length 5\r\n\r\n{}", 0, "bad frame header"},
        {std::string(2000, 'x'), 0, "bad frame header"},
        {frame("{oops"), 0, "no JSON"},
        {frame("[1, 2]"), 0, "no JSON object"},
        {frame("{\"type\": \"request\", \"command\": \"threads\"}"), 0, "without a seq"},
        {frame("{\"seq\": 7, \"type\": \"request\", \"command\": \"threads\""), 7, "invalid JSON"},
        {frame("{\"seq\": 7, \"type\": \"request\"}"), 7, "not a request"},
        {frame("{\"seq\": 7, \"type\": \"request\", \"command\": \"frobnicate\"}"), 7, "unknown request: frobnicate"},
        {frame("{\"seq\": 7, \"type\": \"request\", \"command\": \"launch\", \"arguments\": {\"program\": 5}}"), 7,
         "launch needs a program"},
    };
    for (const Case& c : cases) {
        // Seqs 100 and 101 must still succeed after each bad input, which shows that the adapter
        // resynchronises on the next frame.
        const Transcript t = serve(c.bytes + framed({request(100, "threads"), request(101, "disconnect")}));
        // Where a seq could be read, there must be a failed response to that seq whose message
        // contains the text; otherwise the text must appear in the output events.
        if (c.errorSeq != 0) {
            const json& response = t.response(c.errorSeq);
            EXPECT_FALSE(response["success"]) << c.text;
            EXPECT_NE(response["message"].get<std::string>().find(c.text), std::string::npos) << response.dump();
        } else {
            EXPECT_NE(t.output().find(c.text), std::string::npos) << c.text << ": " << t.output();
        }
        EXPECT_TRUE(t.response(100)["success"]) << c.text;
        EXPECT_TRUE(t.response(101)["success"]) << c.text;
    }
}

TEST(DapSession, ClosedInputWhilePausedEndsTheRun)
{
    // The input ends while the program is paused on entry, because stopOnEntry is true and no
    // continue follows.
    const Transcript t = serve(framed({
        request(1, "initialize"),
        request(2, "launch", launchArgs(kDebugScript, {"--section", "TIMER:3"}, true)),
        request(3, "configurationDone"),
    }));
    EXPECT_EQ(t.status, 0);
    ASSERT_EQ(t.events("stopped").size(), 1u);
    // The single stop comes before the exit, and the terminated event is the very last message.
    EXPECT_LT(t.indexOf("event", "stopped"), t.indexOf("event", "exited"));
    EXPECT_LT(t.indexOf("event", "exited"), t.indexOf("event", "terminated"));
    EXPECT_EQ(t.indexOf("event", "terminated"), t.messages.size() - 1);
    // No SMS line was printed, so the paused script was not resumed.
    EXPECT_EQ(t.output().find("SMS to"), std::string::npos);
}

// A pause sent while a WAIT sleeps ends the WAIT and stops before the next
// statement.
TEST(DapSession, PauseDuringAWaitStopsAtTheNextStatement)
{
    Client c;
    c.response(c.send("initialize"));
    c.response(c.send("launch", launchArgs(kScripts + "/wait.txt", {})));
    c.send("configurationDone");
    // The first output event shows that the run has started and the WAIT can be in progress.
    c.event("output");  // the minimiser's first line: the run has begun
    const auto asked = std::chrono::steady_clock::now();
    c.response(c.send("pause", {{"threadId", 1}}));
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "pause");
    // The stop lands on the statement after the WAIT, and X already holds 1.
    EXPECT_EQ(c.response(c.send("stackTrace", {{"threadId", 1}}))["body"]["stackFrames"][0]["line"], 5);
    EXPECT_EQ(c.response(c.send("evaluate", {{"expression", "X"}}))["body"]["result"], "1");
    // Not the WAIT's nine seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(6));
    // A disconnect ends the paused run without finishing it, so the final SMS never appears.
    c.send("disconnect");
    c.event("exited");
    c.event("terminated");
    EXPECT_EQ(c.finish(), 0);
    EXPECT_EQ(c.output().find("SMS to: 1, done"), std::string::npos);
}

// The program itself over its standard input and output.
TEST(DapProgram, ServesASessionOnStandardInputAndOutput)
{
    // The real program, forked with the argument "dap" and talking over pipes on its standard
    // input and output.
    Client c(TARVOLINK_SCRIPT_PATH);
    c.response(c.send("initialize"));
    c.response(c.send("launch", launchArgs(kScripts + "/counter.txt", {"--section", "TIMER:3", "--vars"})));
    c.send("configurationDone");
    EXPECT_EQ(c.event("exited")["body"]["exitCode"], 0);
    c.event("terminated");
    EXPECT_TRUE(c.response(c.send("disconnect"))["success"]);
    EXPECT_EQ(c.finish(), 0);
    EXPECT_NE(c.output().find("SMS to: 0820000000, count 3\n"), std::string::npos) << c.output();
    // --vars prints the variables after the run, and they arrive as output events.
    EXPECT_NE(c.output().find("COUNT=3\n"), std::string::npos) << c.output();
}

}  // namespace
}  // namespace tarvolink::script::dap
