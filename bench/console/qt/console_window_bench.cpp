// Measures the console window:
//   start   process start to a shown, painted main window, the console
//           against a bare Qt Widgets window with the same four tabs, in
//           paired rounds of child processes (wall time and peak memory);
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

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/TarvolinkTrack/console_app.h"
#include "apps/common/device_link.h"
#include "bench/common/start_race.h"
#include "console/qt/console_widgets.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

using namespace tarvolink;
using console::child;

namespace {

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
        bench::PaintWatch watch(&window);
        window.show();
        return QApplication::exec();
    }
    QTemporaryDir dir;
    std::string error;
    auto link = link::createDeviceLink({true, ""}, error);
    console::ConsoleApp console(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                console::ConsolePrompts::desktop());
    console.start();
    // Watched from here: the console's own after-paint work (the other
    // windows, the reader) comes after the window is on screen.
    bench::PaintWatch watch(&console.frmMain);
    return QApplication::exec();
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
    auto link = link::createDeviceLink({true, ""}, error);
    auto* unit = dynamic_cast<link::VirtualUnit*>(&link->transport());
    console::ConsoleApp console(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                console::ConsolePrompts::desktop());
    console.start();
    if (!link::pumpWaitUntil(5000, [&] {
            return !child<QLineEdit>(console.frmMain, "edt_volt_battery")->text().isEmpty();
        })) {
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
    child<QTabWidget>(console.frmMain, "pageControl")->setCurrentWidget(child<QWidget>(console.frmMain, "tabStatus"));
    measure("connected, status poll, Status tab + chart");
    unit->unplug();
    link::pumpWaitUntil(5000, [&] { return child<QWidget>(console.frmMain, "panelStatus")->isVisible(); });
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
    auto link = link::createDeviceLink({true, ""}, error);
    console::ConsoleApp console(*link, dir.filePath("coords.txt"), dir.filePath("Settings.ini"),
                                console::ConsolePrompts::desktop());
    console.frmMain.show();
    child<QTabWidget>(console.frmMain, "pageControl")->setCurrentWidget(child<QWidget>(console.frmMain, "TabSheet1"));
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
    if (const char* kind = bench::childKind(argc, argv))
        return runChild(kind, argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;

    // Nine rounds even when quick: a start takes a tenth of a second, and on
    // a busy machine the median of fewer swings by a third.
    bench::printStartRace(argv[0], "console", "bare", "a bare window with the same four tabs", 9);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    tripFigures();
    idleFigures(quick ? 3 : 10);
    return 0;
}
