/*
 * Implements the helpers the transfer commands share. ProgressLine sends each update to the
 * calling thread's CommandOutput when there is one; otherwise it writes a percentage on standard
 * error, throttled so that a line is written only when the shown value changes. CancelOnInterrupt
 * polls `interrupted` from a Qt timer, which fires only while the event loop is pumped, and asks
 * the port to cancel once it reports true.
 */
#include "apps/tarvolink-link/transfer_command.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::link::transfer {

// Whether standard error is a terminal is checked once here and decides the format of every later
// update.
ProgressLine::ProgressLine(std::string_view what) : what_(what), terminal_(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::update(int64_t done, int64_t total)
{
    if (total <= 0)
        return;
    if (CommandOutput* output = threadOutput()) {
        output->progress(what_, done, total);
        return;
    }
    // For example, done 350 of total 1000 gives 35%. A terminal shows 35, while other output shows
    // 30, so a new line is written only when the tens digit changes. lastShown_ starts at -1, so
    // the first update always prints.
    const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
    const int shown = terminal_ ? percent : percent / 10 * 10;
    if (shown == lastShown_)
        return;
    lastShown_ = shown;
    std::fprintf(stderr, "%starvolink-link: %.*s %d%% (%lld of %lld bytes)%s", terminal_ ? "\r" : "",
                 static_cast<int>(what_.size()), what_.data(), percent, static_cast<long long>(done),
                 static_cast<long long>(total), terminal_ ? "" : "\n");
    std::fflush(stderr);
    // Only terminal output leaves the line without a newline, so finish() has something to end
    // only in that case.
    open_ = terminal_;
}

void ProgressLine::finish()
{
    if (open_)
        std::fputc('\n', stderr);
    open_ = false;
}

struct CancelOnInterrupt::Watch {
    QTimer timer;
};

CancelOnInterrupt::CancelOnInterrupt(LinkPort& port, Interrupted interrupted) : watch_(std::make_unique<Watch>())
{
    // The port is captured by reference and must outlive this object. The timer polls every 20 ms
    // and stops when watch_ is destroyed.
    QObject::connect(&watch_->timer, &QTimer::timeout, [&port, interrupted = std::move(interrupted)] {
        if (interrupted())
            port.requestCancel();
    });
    watch_->timer.start(20);
}

CancelOnInterrupt::~CancelOnInterrupt() = default;

}  // namespace tarvolink::link::transfer
