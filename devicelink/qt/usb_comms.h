#pragma once
// USBcomms: the reader thread. It opens, checks and reads the unit on its own
// thread and hands every turn's line dispatch to the GUI thread with a
// blocking queued call, so the receive buffer, the flags and every hook are
// only ever touched on the GUI thread and need no locks.

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/usb_transport.h"

class QString;

namespace tarvolink::link {

// Timing of the thread loop. The defaults are the unit's real timing; tests
// shorten them.
struct CommsTiming {
    int openPauseMs = 1000;        // pause before each pair of open attempts
    int presenceAfterMs = 2000;    // presence checks once this long after the last open attempt
    int readTimeoutMs = 2000;      // time-out of each bulk read
    int readFailurePauseMs = 100;  // pause after a read that failed at once (stall, I/O error)
};

// The text shown when the unit refuses a command for lack of battery.
inline constexpr std::string_view kChargeBatteryMessage =
    "Error: Please connect battery or wait for battery to charge!";

// What the reader hands on, given once by the link that owns it; each hook
// does nothing while empty. All but checkUnitAccess run on the GUI thread.
struct ReaderHooks {
    std::function<void(bool)> setConnected;                // every turn, with isConnected()
    std::function<void(std::string_view)> handleLine;      // lines that are no acknowledgement
    std::function<void(std::string_view)> appendTerminal;  // every received line
    // Shows the charge-battery message and returns once the user has seen it.
    std::function<void(std::string_view)> showMessage;
    // While no unit is connected, every turn: what the last open attempt met
    // (Openable: nothing in the way, or no unit there at all).
    std::function<void(OpenCheck)> setUnitAccess;
    // Runs on the reader thread after an open attempt failed and tells what
    // stands in the way of a listed unit (see UsbTransport::checkOpen).
    std::function<OpenCheck()> checkUnitAccess;
};

// The charge-battery message as a modal message box when a QApplication
// runs, else on standard error.
void showMessageBox(std::string_view text);

class USBcomms : public QThread {
    Q_OBJECT
public:
    // The object must be created on the GUI thread; dispatchLines runs there.
    USBcomms(TfrmUSB& usb, ReceiveBuffer& buffer, ReaderHooks hooks, CommsTiming timing = {},
             QObject* parent = nullptr);
    // Stops the thread if it still runs (see stop()).
    ~USBcomms() override;

    USBcomms(const USBcomms&) = delete;
    USBcomms& operator=(const USBcomms&) = delete;

    // Raised by an "OK..." / "ERROR..." line; only senders clear them. GUI
    // thread only, like every hook.
    bool okFlag() const { return okFlag_; }
    bool errorFlag() const { return errorFlag_; }
    void clearFlags();

    // One dispatch step: reports the device state, then takes every complete
    // line out of the receive buffer. Runs on the GUI thread.
    void dispatchLines();
    // The part of it for one received line: the terminal, the flags, the
    // charge-battery message, handleLine. Runs on the GUI thread.
    void dispatchLine(std::string_view line);

    // Ends the loop for program exit and tests; the running program never
    // stops the reader. Call it on the GUI thread: it serves a pending
    // hand-off itself (without running the hooks), so the reader cannot stay
    // blocked on it. Waits for the thread to finish, which can take up to one
    // read time-out; with maxWaitMs >= 0 it gives up after that long and
    // returns false (the thread is then still inside its read, and the
    // program must end without destroying this object). After stop() no
    // dispatch step runs the hooks again.
    bool stop(int maxWaitMs = -1);

protected:
    void run() override;

private:
    bool handOff();
    void pause(int ms);
    static int64_t nowMs();

    TfrmUSB& usb_;
    ReceiveBuffer& buffer_;
    const ReaderHooks hooks_;
    const CommsTiming timing_;
    bool stopping_ = false;  // GUI thread only
    bool okFlag_ = false;    // GUI thread only
    bool errorFlag_ = false;
    // Written by the reader after each open attempt, read at the hand-off.
    std::atomic<OpenCheck> access_{OpenCheck::Openable};

    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;

    char line_[2000]{};
};

}  // namespace tarvolink::link
