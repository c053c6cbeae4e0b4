// One hour of a debugging run whose TIMER prints a line every 50 ms (72000
// lines), driven through the workbench window as its timers drive it, in
// simulated time. Prints the heap in use once the output pane has reached its
// line limit and after the hour (goal: flat once the limit is reached).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFile>
#include <QMetaMethod>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "bench/common/bench_app.h"
#include "workbench/debug_output.h"
#include "workbench/frm_main.h"

using namespace tarvolink;

namespace {

QApplication& app()
{
    return bench::benchApplication();
}

double heapMb()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

constexpr int kTimerMs = 50;
constexpr int kHourMs = 3600 * 1000;

void BM_HourOfTimerOutput(benchmark::State& state)
{
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("printing.txt");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("//~~STARTUP\nTIMER_INTERVAL = 50\nN = 0\n//~~TIMER\nN = N + 1\n"
                "SENDSMS(\"0820000000\", \"position report \" + N + \" at \" + SECONDS_SINCE_STARTUP)\n") < 0) {
        state.SkipWithError("cannot write the script");
        return;
    }
    f.close();

    for (auto _ : state) {
        workbench::TfrmMain window;
        window.show();
        if (!window.openDocumentFile(path)) {
            state.SkipWithError("cannot open the script");
            return;
        }
        auto* tmrInterval = window.findChild<QTimer*>("tmrInterval");
        auto* memoDebug = window.findChild<workbench::DebugOutput*>("memoDebug");
        // The timers' slots, as their timeouts call them.
        const QMetaObject* meta = window.metaObject();
        const QMetaMethod intervalTick = meta->method(meta->indexOfSlot("tmrIntervalTimer()"));
        const QMetaMethod millisecondsTick = meta->method(meta->indexOfSlot("tmrMilliSecondsTimer()"));
        window.findChild<QPushButton*>("btnDebug")->click();
        tmrInterval->stop();  // simulated time: the loop below gives the ticks
        window.findChild<QTimer*>("tmrUpdateVariables")->stop();
        QApplication::processEvents();
        const double start = heapMb();
        double atLimit = 0;
        int lines = 0;
        for (int ms = 0; ms < kHourMs; ms += workbench::TfrmMain::kIntervalMs) {
            if (ms % workbench::TfrmMain::kMilliSecondsMs == 0)
                (void)millisecondsTick.invoke(&window, Qt::DirectConnection);
            tmrInterval->start();
            (void)intervalTick.invoke(&window, Qt::DirectConnection);
            tmrInterval->stop();
            if (ms % kTimerMs == 0 && ++lines == 2 * workbench::kDebugOutputLines) {
                QApplication::processEvents();
                atLimit = heapMb();
            }
            if (ms % 10000 == 0)
                QApplication::processEvents();  // the pane repaints now and then
        }
        QApplication::processEvents();
        const double end = heapMb();
        state.counters["heap_start_MB"] = start;
        state.counters["heap_at_limit_MB"] = atLimit;
        state.counters["heap_after_hour_MB"] = end;
        state.counters["growth_after_limit_MB"] = end - atLimit;
        state.counters["lines_kept"] = memoDebug->document()->blockCount();
        std::printf("one hour, a TIMER line every %d ms: heap %.1f MB at start, %.1f MB once %d lines were printed "
                    "(pane limit %d), %.1f MB after the hour; growth after the limit %.2f MB, lines kept %d\n",
                    kTimerMs, start, atLimit, 2 * workbench::kDebugOutputLines, workbench::kDebugOutputLines, end,
                    end - atLimit, memoDebug->document()->blockCount());
    }
}
BENCHMARK(BM_HourOfTimerOutput)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
