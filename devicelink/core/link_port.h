#pragma once
// LinkPort: what a transfer procedure (code download, firmware upgrade) needs
// of the device link, and nothing more. The procedures are written against
// it, so the windows, the command line and the tests run the same code: the
// programs over the reader thread (devicelink/qt/qt_link_port.h), the tests
// over a scripted fake.
//
// The protocol is one outstanding line at a time: clear both flags, send,
// wait until the OK or ERROR flag is raised, the caller's limit is reached,
// Cancel is pressed or the unit is gone. The flags cannot tell which line an
// answer belongs to, so after a wait that timed out the next line is held
// back until the late answer has come (waitForLateAnswer): otherwise every
// later answer would be taken as the next line's, and a refused final
// command would read as its predecessor's OK.

#include <cstdint>
#include <string_view>

namespace tarvolink::link {

class LinkPort {
public:
    virtual ~LinkPort() = default;

    // Sends one command line; the link appends the CR. False when it did not
    // go out whole (no unit, a failed write): no answer will come to it.
    [[nodiscard]] virtual bool sendLine(std::string_view line) = 0;

    // Raised by a received line beginning "OK" / "ERROR"; only senders clear them.
    virtual bool okFlag() const = 0;
    virtual bool errorFlag() const = 0;
    virtual void clearFlags() = 0;

    // Waits `ms` milliseconds while the program stays responsive.
    virtual void pumpWait(int ms) = 0;
    // Like pumpWait, but returns as soon as a flag is raised, so an answer is
    // noticed when it arrives, not at the end of the step.
    virtual void waitForAnswer(int ms) = 0;

    virtual bool isConnected() const = 0;

    // The Cancel request of the window (or of an interrupt on the command
    // line). Set while a procedure waits; the procedure clears it as it starts.
    void requestCancel() { cancel_ = true; }
    void clearCancel() { cancel_ = false; }
    virtual bool cancelRequested() const { return cancel_; }

    bool answered() const { return okFlag() || errorFlag(); }

private:
    bool cancel_ = false;
};

enum class AckWait { Answered, TimedOut, Cancelled, Disconnected };

// The senders' wait for one acknowledgement, after the line went out. Looks
// at the flags before each step; the `attempts`-th look without an answer is
// the time-out, so at most attempts - 1 steps of `stepMs` are waited. Between
// steps it gives up on Cancel or a lost unit. Answered wins over the others.
[[nodiscard]] AckWait waitForAcknowledgement(LinkPort& port, int attempts, int stepMs);

// The acknowledged send: clears both flags, sends `line` and waits for its
// answer (waitForAcknowledgement). A write that failed is not told apart: the
// line waits as one the unit left unanswered.
[[nodiscard]] AckWait sendAcknowledged(LinkPort& port, std::string_view line, int attempts, int stepMs);

// An acknowledged send that the unit took: Answered, and no "ERROR" among the
// answers (a refusal wins over an "OK" in the same transfer).
[[nodiscard]] bool acceptedAfter(AckWait wait, const LinkPort& port);

// How an acknowledged send ended, for messages: "OK", "ERROR", "no answer",
// "cancelled" or "disconnected".
const char* toString(AckWait wait, const LinkPort& port);

// How long, past a timed-out wait, the next line is held back for the late
// answer to the line just sent. A unit slower than its wait plus this is
// taken as silent.
inline constexpr int kLateAnswerGraceMs = 3000;

// After a wait that ended without an answer (timed out, or cut short by
// Cancel): waits up to `graceMs` more, in steps of `stepMs`, for the answer
// to the same line. Cancel does not end this wait: the answer is owed either
// way. Answered when it came (late), Disconnected when the unit went,
// TimedOut otherwise.
[[nodiscard]] AckWait waitForLateAnswer(LinkPort& port, int graceMs, int stepMs);

// Chunk lines, of the code download and the firmware upgrade alike: the
// wait for one acknowledgement, 100 looks at the flags 10 ms apart.
inline constexpr int kChunkAckAttempts = 100;
inline constexpr int kChunkAckStepMs = 10;

// Sends one chunk line and waits for its answer, a late one included.
// `missed` counts chunk lines in a row that got no answer at all: raised by
// such a line, set to 0 by an answered, cancelled or lost one. True when the
// line counts as delivered: answered OK, cancelled, or unanswered while
// `missed` is at most 3. False when it was refused, did not go out, the unit
// is gone, or it is the fourth unanswered line in a row.
[[nodiscard]] bool deliverChunkLine(LinkPort& port, std::string_view line, int32_t& missed);

enum class FinalAnswer {
    Ok,
    Refused,
    Silent,   // the unit stayed and said nothing
    Lost,     // the unit went away without answering
    NotSent,  // the write failed with the unit still there
};

// Ends a transfer: sends its final command once no answer to the last chunk
// line can still come (`lastLineUnanswered`: that line got none, so it is
// given the late-answer grace first), then waits `firstMs`, up to `waits`
// steps of `stepMs` until an answer comes, then the late-answer grace.
// Cancel no longer counts here.
[[nodiscard]] FinalAnswer sendFinalCommand(LinkPort& port, std::string_view line, bool lastLineUnanswered, int firstMs,
                                           int waits, int stepMs);

}  // namespace tarvolink::link
