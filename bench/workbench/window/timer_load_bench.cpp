// A 500-statement TIMER section with TIMER_INTERVAL 0 runs on every 10 ms
// tick while clicks on "Shake me!" are posted every 97 ms: prints how many
// TIMER runs the ticks achieved, the time one run takes, and how long the
// clicks waited for their handler (goal: answered within 50 ms).
//
//   workbench_timer_load_bench [MS]    (run length, default 3000)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "workbench/frm_main.h"

using namespace tarvolink;

namespace {

// Builds a script whose STARTUP sets TIMER_INTERVAL to 0 and initialises RUNS, A, B and C$, and
// whose TIMER counts its own runs in RUNS and then adds 499 statements, one per i from 1 to 499,
// making 500 in all.
QByteArray busyScript()
{
    QByteArray s = "//~~STARTUP\nTIMER_INTERVAL = 0\nRUNS = 0\nA = 0\nB = 1\nC$ = \"\"\n//~~TIMER\nRUNS = RUNS + 1\n";
    for (int i = 1; i < 500; ++i) {
        // The four statement kinds cycle with i % 4, starting with the IF statement because i
        // starts at 1.
        switch (i % 4) {
        case 0:
            s += "A = A + B * 2 - 1\n";
            break;
        case 1:
            s += "IF A > 100000 THEN A = 0\n";
            break;
        case 2:
            s += "B = (A / 3) + RTC_SECOND\n";
            break;
        default:
            s += "C$ = \"n\" + A\n";
            break;
        }
    }
    return s;
}

// Takes the samples by value so sorting leaves the caller's vector untouched.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The index p × size is truncated and clamped to the last element, e.g. 10 samples at p = 0.95
    // give index 9, and at p = 0.5 give index 5.
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv)
{
    // The run lasts at least 500 ms; an argument that is not a number reads as 0 and so also gives
    // 500.
    const int runMs = argc >= 2 ? std::max(500, std::atoi(argv[1])) : 3000;
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("busy.txt");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(busyScript()) < 0)
        return 1;
    f.close();

    workbench::TfrmMain window;
    window.resize(1119, 722);
    window.show();
    if (!window.openDocumentFile(path))
        return 1;
    auto* btnDebug = window.findChild<QPushButton*>("btnDebug");
    auto* btnShake = window.findChild<QPushButton*>("btnShake");
    btnDebug->click();
    // The slot of RUNS, so the number of TIMER runs can be read from the variable store before and
    // after the run.
    const int runsSlot = window.session().names().findNumeric("RUNS");

    QElapsedTimer clock;
    clock.start();
    std::vector<double> latencies;
    // -1 while no click is outstanding; otherwise the nanosecond time at which the latest press
    // and release were posted.
    qint64 postedAt = -1;
    // Latency runs from posting to the clicked signal, in ms; resetting postedAt lets the clicker
    // post the next click.
    QObject::connect(btnShake, &QPushButton::clicked, [&] {
        if (postedAt >= 0)
            latencies.push_back(static_cast<double>(clock.nsecsElapsed() - postedAt) / 1e6);
        postedAt = -1;
    });
    QTimer clicker;
    clicker.setInterval(97);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (postedAt >= 0)
            return;  // the last click is still queued
        // The centre of the button in its own coordinates, plus the same point on screen for the
        // mouse events.
        const QPointF at(btnShake->width() / 2.0, btnShake->height() / 2.0);
        const QPointF global = btnShake->mapToGlobal(at);
        postedAt = clock.nsecsElapsed();
        // Press and release are both posted at the centre, so the button sees a full click once
        // the event loop reaches them.
        QCoreApplication::postEvent(btnShake, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                              Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(btnShake, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                              Qt::NoButton, Qt::NoModifier));
    });
    clicker.start();
    QTimer::singleShot(runMs, &app, &QCoreApplication::quit);
    // Read before exec, so the difference afterwards counts only the runs made while the event
    // loop ran.
    const float runsBefore = window.session().variables().number(runsSlot);
    const qint64 start = clock.elapsed();
    QApplication::exec();
    const double elapsed = static_cast<double>(clock.elapsed() - start);
    const double runs = static_cast<double>(window.session().variables().number(runsSlot) - runsBefore);

    // Time of one TIMER run on its own.
    QElapsedTimer one;
    constexpr int kRepeats = 200;
    btnDebug->click();  // stops the run
    one.start();
    // Runs the section directly with no event loop, 200 times, and takes the mean in microseconds.
    for (int i = 0; i < kRepeats; ++i)
        (void)window.session().runSection(engine::TIMER);
    const double perRunUs = static_cast<double>(one.nsecsElapsed()) / 1e3 / kRepeats;

    std::printf("500-statement TIMER, TIMER_INTERVAL 0, %.0f ms run\n", elapsed);
    // Ticks possible are elapsed / 10, e.g. 3000 ms allows 300 ticks, and 150 runs would show 0.5
    // per tick.
    std::printf("  TIMER runs: %.0f (%.1f per 10 ms tick possible: %.0f)\n", runs, runs / (elapsed / 10.0),
                elapsed / 10.0);
    std::printf("  one TIMER run: %.1f us\n", perRunUs);
    std::printf("  click latency over %zu clicks: median %.2f ms, 95th %.2f ms, max %.2f ms (goal: within 50 ms)\n",
                latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.95),
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    // Exits with 1 when no click was answered during the run.
    return latencies.empty() ? 1 : 0;
}
