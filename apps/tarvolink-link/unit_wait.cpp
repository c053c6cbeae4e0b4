/*
 * Routes a command's messages either to the calling thread's CommandOutput or to the standard
 * streams, and provides the waits that talk to a unit. waitForUnit starts the reader and polls
 * until the device opens, reporting why not when it fails. sendAcknowledged sends one line and
 * waits for its OK. Every status message goes through linkStatus, so a fleet worker's ThreadOutput
 * captures all of them.
 */
#include "apps/tarvolink-link/unit_wait.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdio>
#include <string>

#include "apps/common/device_link.h"
#include "apps/common/link_options.h"
#include "devicelink/core/unit_list.h"
#include "devicelink/core/usb_transport.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::link {

namespace {

// Each thread has its own pointer, so one worker's ThreadOutput never redirects another thread.
// Null means the standard streams.
thread_local CommandOutput* tOutput = nullptr;

}  // namespace

// The previous target is saved and restored by the destructor, so nested ThreadOutputs must end in
// reverse order on the same thread.
ThreadOutput::ThreadOutput(CommandOutput& output) : previous_(tOutput)
{
    tOutput = &output;
}

ThreadOutput::~ThreadOutput()
{
    tOutput = previous_;
}

CommandOutput* threadOutput()
{
    return tOutput;
}

void linkStatus(std::string_view text)
{
    if (tOutput != nullptr) {
        tOutput->status(text);
        return;
    }
    std::fprintf(stderr, "tarvolink-link: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

bool linkOutput(std::string_view text)
{
    if (tOutput != nullptr) {
        tOutput->output(text);
        return true;
    }
    // Both the full write and the flush must succeed. Otherwise the failure is reported on
    // standard error, since no thread output is set on this path.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return true;
    linkStatus("cannot write to standard output");
    return false;
}

bool unitBusy(UsbTransport& transport)
{
    // A unit counts as busy if any enumerated device with the unit identity fails its open check
    // as Busy.
    for (const UsbDeviceEntry& device : transport.enumerate())
        if (isUnitIdentity(device) && transport.checkOpen(device) == OpenCheck::Busy)
            return true;
    return false;
}

bool waitForUnit(DeviceLink& link, int waitSeconds, const std::function<bool()>& interrupted)
{
    link.start();
    // Nothing posts an event when the device opens: look in short steps.
    const QDeadlineTimer deadline(static_cast<qint64>(waitSeconds) * 1000);
    while (!link.isConnected() && !interrupted() && !deadline.hasExpired())
        pumpWait(static_cast<int>(std::min<qint64>(20, deadline.remainingTime())));
    if (link.isConnected())
        return true;
    // An interrupt ends the wait silently, with no status message.
    if (interrupted())
        return false;
    // Stopped first: the reader may not open while the transport is probed.
    if (link.stop(kReaderStopWaitMs) && unitBusy(link.transport()))
        linkStatus("a unit is present but busy: another program holds it");
    else
        linkStatus("no unit appeared within " + std::to_string(waitSeconds) + " s");
    return false;
}

bool sendAcknowledged(DeviceLink& link, std::string_view line, int timeoutMs, const std::function<bool()>& interrupted,
                      std::string_view shown)
{
    constexpr int kStepMs = 10;
    // One attempt more than steps: the last attempt only looks at the flags.
    const int attempts = (timeoutMs + kStepMs - 1) / kStepMs + 1;
    const AckWait result = sendAndWait(link.port(), line, attempts, kStepMs, interrupted);
    if (acceptedAfter(result, link.port()))
        return true;
    // The message names the line as `shown` when that is given, and as the line itself otherwise.
    const std::string named = printable(shown.empty() ? line : shown);
    if (result == AckWait::TimedOut)
        linkStatus("no answer to \"" + named + "\" within " + std::to_string(timeoutMs) + " ms");
    else
        linkStatus("\"" + named + "\": " + toString(result, link.port()));
    return false;
}

}  // namespace tarvolink::link
