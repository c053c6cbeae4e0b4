// Step latency of the workbench's debugger: from Step (F10) at a pause to
// the next pause shown and painted, its line highlighted in the editor and
// the four grids refreshed with their changed values marked, for a script
// naming 190 user variables and 25 user strings (goal: median under 16 ms).
//
// The window runs on the main thread, where a pause runs its event loop;
// the benchmark loop runs on a second thread and reaches the window through
// blocking queued calls, each answered inside the pause's event loop.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMetaObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/common/bench_app.h"
#include "workbench/code_editor.h"
#include "workbench/frm_main.h"

using namespace tarvolink;

namespace {

constexpr int kUserVariables = 190;
constexpr int kUserStrings = 25;
constexpr int kTimerStatements = 2 * kUserVariables;

workbench::TfrmMain* window = nullptr;

// Counts the widgets painted, so the figures show the paint was measured.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    std::atomic<long> paints{0};
};
PaintCounter paintCounter;

QByteArray fullGridsScript()
{
    QByteArray s = "//~~STARTUP\r\nTIMER_INTERVAL = 0\r\n";
    for (int i = 1; i <= kUserVariables; ++i)
        s += "V" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\r\n";
    for (int i = 1; i <= kUserStrings; ++i)
        s += "S" + QByteArray::number(i) + "$ = \"text " + QByteArray::number(i) + "\"\r\n";
    s += "//~~TIMER\r\n";
    for (int i = 0; i < kTimerStatements; ++i) {
        const QByteArray v = "V" + QByteArray::number(i % kUserVariables + 1);
        s += v + " = " + v + " + 1\r\n";
    }
    return s;
}

// Runs `call` on the window's thread and waits for it.
template <class F>
void onWindow(F call)
{
    QMetaObject::invokeMethod(window, call, Qt::BlockingQueuedConnection);
}

// Waits for a pause on a line other than `notLine` and paints what it
// changed; the highlighted line.
int waitForPause(int notLine)
{
    for (;;) {
        int line = -1;
        onWindow([&line, notLine] {
            if (!window->isPaused())
                return;
            line = window->findChild<workbench::CodeEditor*>("sciCode")->currentLine();
            if (line != notLine)  // the paint the pause asked for
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        });
        if (line >= 0 && line != notLine)
            return line;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// state.range(0): the page shown while stepping, 0 Coding (the editor
// painted), 1 Debugging (the User Variables grid painted).
void BM_StepToHighlightedLine(benchmark::State& state)
{
    int line = waitForPause(-1);
    const int page = static_cast<int>(state.range(0));
    onWindow([page] {
        window->findChild<QTabWidget*>("PageControl")->setCurrentIndex(page);
        window->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    });
    std::vector<double> samplesMs;
    const long paintsBefore = paintCounter.paints;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        onWindow([] { window->findChild<QAction*>("actStep")->trigger(); });
        line = waitForPause(line);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        samplesMs.push_back(took.count() * 1000.0);
    }
    std::sort(samplesMs.begin(), samplesMs.end());
    if (!samplesMs.empty()) {
        state.counters["median_ms"] = samplesMs[samplesMs.size() / 2];
        state.counters["p90_ms"] = samplesMs[samplesMs.size() * 9 / 10];
    }
    state.counters["user_rows"] = kUserVariables + kUserStrings;
    state.counters["paints_per_step"] = static_cast<double>(paintCounter.paints - paintsBefore) /
                                        static_cast<double>(std::max<size_t>(samplesMs.size(), 1));
}
BENCHMARK(BM_StepToHighlightedLine)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QApplication& app = bench::benchApplication();
    QTemporaryDir dir;
    // The breakpoint list goes to scratch settings, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QFile script(dir.filePath("full_grids.txt"));
    if (!script.open(QIODevice::WriteOnly) || script.write(fullGridsScript()) < 0 || !script.flush())
        return 2;

    app.installEventFilter(&paintCounter);
    workbench::TfrmMain main;
    window = &main;
    main.prompts.saveChanges = [](QWidget*, const QString&) { return workbench::Prompts::SaveChanges::Discard; };
    main.resize(1119, 722);
    main.show();
    if (!main.openDocumentFile(script.fileName()))
        return 2;
    main.selectSection("TIMER");
    main.findChild<workbench::CodeEditor*>("sciCode")->toggleBreakpoint(0);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::thread runner([&app] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        QMetaObject::invokeMethod(window, [&app] {
            window->findChild<QAction*>("actStop")->trigger();
            QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection);
        });
    });
    QMetaObject::invokeMethod(
        &main, [] { window->findChild<QAction*>("actContinue")->trigger(); }, Qt::QueuedConnection);
    QApplication::exec();
    runner.join();
    return 0;
}
