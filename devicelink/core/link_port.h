#pragma once
// LinkPort: what a transfer procedure (code download, firmware upgrade) needs
// of the device link, and nothing more. The procedures are written against
// it, so the windows, the command line and the tests run the same code: the
// programs over the reader thread (devicelink/qt/qt_link_port.h), the tests
// over a scripted fake.
//
// The protocol is one outstanding line at a time: clear both flags, send,
// wait until the OK or ERROR flag is raised, the caller's limit is reached,
// Cancel is pressed or the unit is gone.

#include <string_view>

namespace tarvolink::link {

class LinkPort {
public:
    virtual ~LinkPort() = default;

    // Sends one command line; the link appends the CR. A failed write is not
    // reported: the sender sees no answer, as with a silent unit.
    virtual void sendLine(std::string_view line) = 0;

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
    bool cancelRequested() const { return cancel_; }

    bool answered() const { return okFlag() || errorFlag(); }

private:
    bool cancel_ = false;
};

enum class AckWait { Answered, TimedOut, Cancelled, Disconnected };

// The senders' wait for one acknowledgement, after the line went out. Looks
// at the flags before each step; the `attempts`-th look without an answer is
// the time-out, so at most attempts - 1 steps of `stepMs` are waited. Between
// steps it gives up on Cancel or a lost unit. Answered wins over the others.
AckWait waitForAcknowledgement(LinkPort& port, int attempts, int stepMs);

}  // namespace tarvolink::link
