// Measures the console window:
//   start   process start to a shown, painted main window, the console
//           against a bare Qt Widgets window with the same four tabs, run in
//           turns as child processes (wall time and peak resident memory);
//   idle    CPU used by the status poll while connected to the virtual unit,
//           and by the search sweep while no unit is there;
//   trips   500 trip records arriving one by one with 200 named places,
//           through the window's line handler into the grid.
// Usage: console_window_bench [--quick]    (children: --child=console|bare)

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/TarvolinkTrack/console_app.h"
#include "apps/common/device_link.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

using namespace tarvolink;

namespace {

// Writes "painted" to stdout after the first paint of `window` has finished.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // After this paint has been handled and flushed.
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

private:
    QWidget* window_;
    bool done_ = false;
};

int runChild(const std::string& kind, int argc, char** argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (kind == "bare") {
        QWidget window;
        auto* tabs = new QTabWidget(&window);
        for (const char* name : {"Main", "Status", "Settings", "Trip Meter"})
            tabs->addTab(new QWidget, name);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(tabs);
        window.resize(519, 525);
        PaintWatch watch(&window);
        window.show();
        return QApplication::exec();
    }
    QTemporaryDir dir;
    std::string error;
    auto link = link::DeviceLink::create({true, ""}, error);
    console::ConsoleApp console(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                console::ConsolePrompts::desktop());
    console.start();
    // Watched from here: the console's own after-paint work (the other
    // windows, the reader) is queued from the same paint, after the window is
    // on screen, and must not count.
    PaintWatch watch(&console.frmMain);
    return QApplication::exec();
}

struct ChildRun {
    double ms = 0;
    long peakKb = 0;
    bool ok = false;
};

ChildRun spawn(const char* self, const char* kind)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string child = std::string("--child=") + kind;
        execl(self, self, child.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    ChildRun run;
    char buffer[64] = {};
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Rounds of one console and one bare start back to back, in turns first:
// the ratio is the median of the rounds' own ratios, so a slow phase of the
// machine weighs on both sides of a round alike.
void startFigures(const char* self, int rounds)
{
    std::vector<double> consoleMs, bareMs, consoleKb, bareKb, timeRatio, memoryRatio;
    for (int i = 0; i < rounds; ++i) {
        ChildRun console, bare;
        if (i % 2 == 0) {
            console = spawn(self, "console");
            bare = spawn(self, "bare");
        } else {
            bare = spawn(self, "bare");
            console = spawn(self, "console");
        }
        if (!console.ok || !bare.ok) {
            std::printf("start: the %s child failed\n", console.ok ? "bare" : "console");
            continue;
        }
        consoleMs.push_back(console.ms);
        bareMs.push_back(bare.ms);
        consoleKb.push_back(static_cast<double>(console.peakKb));
        bareKb.push_back(static_cast<double>(bare.peakKb));
        timeRatio.push_back(console.ms / bare.ms);
        memoryRatio.push_back(static_cast<double>(console.peakKb) / static_cast<double>(bare.peakKb));
    }
    std::printf("start to painted window (median of %d rounds, offscreen):\n", rounds);
    std::printf("  console  %7.1f ms  peak %7.1f MiB\n", median(consoleMs), median(consoleKb) / 1024);
    std::printf("  bare     %7.1f ms  peak %7.1f MiB\n", median(bareMs), median(bareKb) / 1024);
    std::printf("  ratio    %7.2f x time  %5.2f x memory   (goal: at most 1.5; time ratios of the rounds %.2f-%.2f)\n",
                median(timeRatio), median(memoryRatio),
                timeRatio.empty() ? 0 : *std::min_element(timeRatio.begin(), timeRatio.end()),
                timeRatio.empty() ? 0 : *std::max_element(timeRatio.begin(), timeRatio.end()));
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void idleFigures(int seconds)
{
    QTemporaryDir dir;
    std::string error;
    auto link = link::DeviceLink::create({true, ""}, error);
    auto* unit = dynamic_cast<link::VirtualUnit*>(&link->transport());
    console::ConsoleApp console(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                console::ConsolePrompts::desktop());
    console.start();
    if (!link::pumpWaitUntil(5000, [&] { return !console.frmMain.edt_volt_battery->text().isEmpty(); })) {
        std::printf("idle: the virtual unit did not answer\n");
        return;
    }
    link::pumpWait(1000);

    const auto measure = [seconds](const char* what) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        link::pumpWait(seconds * 1000);
        const double cpu = cpuSeconds() - cpu0;
        const double wall = static_cast<double>(clock.elapsed()) / 1000;
        std::printf("  %-44s %5.2f %% of a core (%.0f ms CPU in %.1f s)\n", what, 100 * cpu / wall, cpu * 1000, wall);
    };
    std::printf("idle CPU, whole process (window, reader thread, virtual unit):\n");
    measure("connected, status poll, Main tab shown");
    console.frmMain.pageControl->setCurrentWidget(console.frmMain.tabStatus);
    measure("connected, status poll, Status tab + chart");
    unit->unplug();
    link::pumpWaitUntil(5000, [&] { return console.frmMain.panelStatus->isVisible(); });
    measure("no unit, search sweep");
}

void tripFigures()
{
    QTemporaryDir dir;
    QFile names(dir.filePath("coords.txt"));
    (void)names.open(QIODevice::WriteOnly);
    // 200 places on a grid about 1 km apart, none near the trips' ends, so
    // every lookup runs through the whole list.
    for (int i = 0; i < 200; ++i)
        names.write(QString("Place %1,%2,%3\n")
                        .arg(i)
                        .arg(59.0 + (i / 20) * 0.01, 0, 'f', 6)
                        .arg(27.0 + (i % 20) * 0.02, 0, 'f', 6)
                        .toUtf8());
    names.close();
    std::string error;
    auto link = link::DeviceLink::create({true, ""}, error);
    console::ConsoleApp console(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                console::ConsolePrompts::desktop());
    console.frmMain.show();
    console.frmMain.pageControl->setCurrentWidget(console.frmMain.TabSheet1);
    link::pumpWait(200);  // shown and painted before the clock starts
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i)
        lines.push_back("+TRIPS," + std::to_string(i) + ",07/12/26,07:42,07:58,58.37" + std::to_string(1000 + i) +
                        ",26.72" + std::to_string(1000 + i) + ",58.36" + std::to_string(1000 + i) + ",26.69" +
                        std::to_string(1000 + i) + ",3.9,62");
    QElapsedTimer clock;
    clock.start();
    for (const std::string& line : lines)
        console.frmMain.handleLine(line);
    const double handled = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QApplication::processEvents();  // the grid repaints what it shows
    const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    std::printf("trips: 500 records, 200 named places, through the window's line handler:\n");
    std::printf("  %7.1f ms handled, %7.1f ms with the grid painted   (goal: under 100 ms)\n", handled, shown);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return runChild(argv[i] + 8, argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;

    // Nine rounds even when quick: a start takes a tenth of a second, and on
    // a busy machine the median of fewer swings by a third.
    startFigures(argv[0], 9);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    tripFigures();
    idleFigures(quick ? 3 : 10);
    return 0;
}
