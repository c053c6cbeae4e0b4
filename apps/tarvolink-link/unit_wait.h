#pragma once
// Waiting for the unit, as every tarvolink-link command that talks to one does.

#include <cstdint>
#include <functional>
#include <string_view>

namespace tarvolink::link {

class DeviceLink;
class UsbTransport;
struct UsbDeviceEntry;

// Longest wait for the reader to stop; it may sit in a read for up to its
// time-out, and a command-line tool should not linger for that.
inline constexpr int kReaderStopWaitMs = 300;

// Where a command's words go when the calling thread has a place of its own
// for them (a fleet worker: one unit's messages must not interleave with the
// others'); otherwise standard error and standard output.
class CommandOutput {
public:
    virtual ~CommandOutput() = default;
    // A status message (linkStatus), without the program's name.
    virtual void status(std::string_view text) = 0;
    // What the command prints on standard output (linkOutput).
    virtual void output(std::string_view text) = 0;
    // A transfer's progress (transfer::ProgressLine): `what` at `done` of `total`.
    virtual void progress(std::string_view what, int64_t done, int64_t total) = 0;
};

// While alive, the calling thread's commands speak to `output`.
class ThreadOutput {
public:
    explicit ThreadOutput(CommandOutput& output);
    ~ThreadOutput();
    ThreadOutput(const ThreadOutput&) = delete;
    ThreadOutput& operator=(const ThreadOutput&) = delete;

private:
    CommandOutput* previous_;
};

// The calling thread's CommandOutput; null for the standard streams.
CommandOutput* threadOutput();

// "tarvolink-link: " + text on standard error, flushed (or the thread's output).
void linkStatus(std::string_view text);

// `text` on standard output, flushed (or the thread's output); false with the
// reason on standard error when standard output refused it.
[[nodiscard]] bool linkOutput(std::string_view text);

// Whether a listed unit is held by another program.
[[nodiscard]] bool unitBusy(UsbTransport& transport);

// Starts the reader and waits up to `waitSeconds` for the unit to open (the
// reader reports a new connection only after its first read; commands may
// start as soon as the device is open). When none opened and `interrupted`
// did not end the wait, says why on standard error: a unit present but held
// by another program (the reader is stopped for that probe), or none.
[[nodiscard]] bool waitForUnit(DeviceLink& link, int waitSeconds, const std::function<bool()>& interrupted);

// Sends `line` and waits up to `timeoutMs` for its "OK"; false with the
// reason on standard error otherwise (an "ERROR", no answer, the unit gone,
// an interrupt). The reason names the line as `shown` when that is given
// (a line with a password masked).
[[nodiscard]] bool sendAcknowledged(DeviceLink& link, std::string_view line, int timeoutMs,
                                    const std::function<bool()>& interrupted, std::string_view shown = {});

}  // namespace tarvolink::link
