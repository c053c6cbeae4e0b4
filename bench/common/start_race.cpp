/*
 * Times a fresh copy of this executable from start to its first painted window: the parent forks
 * and execs itself with --child=KIND and reads a pipe, while in the child a PaintWatch writes
 * "painted" after the first paint and quits. printStartRace pairs a kind with a bare kind each
 * round, alternating which starts first, and prints medians of time, peak memory and per-round
 * ratios.
 */
#include "bench/common/start_race.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarvolink::bench {

namespace {

constexpr const char* kChildOption = "--child=";

// ms runs from just before the fork to the first data on the pipe; peakKb is ru_maxrss from wait4;
// ok holds only when "painted" came and the child exited with 0.
struct ChildRun {
    double ms = 0;
    long peakKb = 0;
    bool ok = false;
};

// Process start to the child's "painted": the time a user waits for the
// window, without the child's exit.
ChildRun spawn(const char* self, const char* kind)
{
    int out[2];
    // A failed pipe gives a default run, whose ok is false.
    if (pipe(out) != 0)
        return {};
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout becomes the pipe's write end; exit status 127 means exec failed.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string child = std::string(kChildOption) + kind;
        execl(self, self, child.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets the read see end-of-file instead of blocking if the
    // child exits without writing.
    close(out[1]);
    ChildRun run;
    char buffer[64] = {};
    // One read is enough: "painted\n" fits the 63 bytes, and the clock stops at the first data,
    // before the child's exit.
    const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    run.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKb = usage.ru_maxrss;
    run.ok = n > 0 && std::strncmp(buffer, "painted", 7) == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Sorts a copy and takes index size/2: for 9 values the fifth, for 8 the fifth too; empty gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

PaintWatch::PaintWatch(QWidget* window) : window_(window)
{
    window->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first paint of the watched window acts; returning false lets every event go on to
    // the window.
    if (watched == window_ && event->type() == QEvent::Paint && !seen_) {
        seen_ = true;
        // Queued: after this paint has been drawn and flushed.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QApplication::quit();
            },
            Qt::QueuedConnection);
    }
    return false;
}

const char* childKind(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kChildOption, std::strlen(kChildOption)) == 0)
            return argv[i] + std::strlen(kChildOption);
    return nullptr;
}

void printStartRace(const char* self, const char* kind, const char* bareKind, const char* bareWhat, int rounds)
{
    (void)spawn(self, bareKind);  // the file cache warmed once, for both
    std::vector<double> ms, bareMs, kb, bareKb, timeRatio, memoryRatio;
    for (int i = 0; i < rounds; ++i) {
        ChildRun run, bare;
        // Even rounds start kind first, odd rounds bare first, so neither side always gets the
        // later, warmer start.
        if (i % 2 == 0) {
            run = spawn(self, kind);
            bare = spawn(self, bareKind);
        } else {
            bare = spawn(self, bareKind);
            run = spawn(self, kind);
        }
        if (!run.ok || !bare.ok) {
            // A failed round is reported and left out of every median.
            std::printf("start: the %s child failed\n", run.ok ? bareKind : kind);
            continue;
        }
        ms.push_back(run.ms);
        bareMs.push_back(bare.ms);
        kb.push_back(static_cast<double>(run.peakKb));
        bareKb.push_back(static_cast<double>(bare.peakKb));
        // For example 150 ms against 100 ms gives 1.5.
        timeRatio.push_back(run.ms / bare.ms);
        memoryRatio.push_back(static_cast<double>(run.peakKb) / static_cast<double>(bare.peakKb));
    }
    if (timeRatio.empty())
        return;
    std::printf("start to painted window, median of %d rounds (%s against %s):\n", rounds, kind, bareWhat);
    std::printf("  %-9s %7.1f ms  peak %6.1f MiB\n", kind, median(ms), median(kb) / 1024);
    std::printf("  %-9s %7.1f ms  peak %6.1f MiB\n", bareKind, median(bareMs), median(bareKb) / 1024);
    std::printf("  ratio     %7.2f x time  %4.2f x memory   (goal: at most 1.5; the rounds' time ratios %.2f-%.2f)\n",
                median(timeRatio), median(memoryRatio), *std::min_element(timeRatio.begin(), timeRatio.end()),
                *std::max_element(timeRatio.begin(), timeRatio.end()));
}

}  // namespace tarvolink::bench
