/*
 * Drives the console window through a fixed tour for --screenshot. A zero-delay timer starts the
 * tour once the event loop runs. The tour then pumps events until the version and battery fields
 * hold text, asks for the trips, waits settleMs, and saves one PNG per tab before ending the loop
 * with the result. Widgets are looked up by object name, so the tour depends on those names in the
 * main window.
 */
#include "apps/TarvolinkTrack/screenshot_tour.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

#include "console/qt/console_widgets.h"
#include "console/qt/frm_main.h"
#include "devicelink/qt/pump_wait.h"

namespace tarvolink::console {

namespace {

constexpr int kAnswerTimeoutMs = 20000;

// Switching tabs and then pumping events for 400 ms lets the tab lay out and paint before the
// grab; the outcome is reported on stderr either way.
bool grabTab(TfrmMain& window, QWidget* tab, const QString& path)
{
    child<QTabWidget>(window, "pageControl")->setCurrentWidget(tab);
    link::pumpWait(400);
    const bool saved = window.grab().save(path, "PNG");
    std::fprintf(stderr, "TarvolinkTrack: %s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

void startScreenshotTour(TfrmMain& window, const QString& folder, int settleMs)
{
    QTimer::singleShot(0, &window, [&window, folder, settleMs] {
        // Waits up to 20 s for both fields to hold text; if they never do, the program ends with
        // status 1 and writes no pictures.
        const bool answered = link::pumpWaitUntil(kAnswerTimeoutMs, [&window] {
            return !child<QLineEdit>(window, "edtVersion")->text().isEmpty() &&
                   !child<QLineEdit>(window, "edt_volt_battery")->text().isEmpty();
        });
        if (!answered) {
            std::fprintf(stderr, "TarvolinkTrack: no unit answered within %d ms\n", kAnswerTimeoutMs);
            QApplication::exit(1);
            return;
        }
        child<QTabWidget>(window, "pageControl")->setCurrentWidget(child<QWidget>(window, "tabStatus"));
        // The trips are requested from the status tab; settleMs (8000 from main) gives the replies
        // time to arrive before any grab.
        child<QPushButton>(window, "btnGetTrips")->click();
        link::pumpWait(settleMs);

        // mkpath also creates missing parent folders; a failure here shows up only as failed
        // saves.
        QDir().mkpath(folder);
        const QDir dir(folder);
        bool ok = true;
        ok = grabTab(window, child<QWidget>(window, "tabMain"), dir.filePath("console-main.png")) && ok;
        ok = grabTab(window, child<QWidget>(window, "tabStatus"), dir.filePath("console-status.png")) && ok;
        ok = grabTab(window, child<QWidget>(window, "tabSettings"), dir.filePath("console-settings.png")) && ok;
        ok = grabTab(window, child<QWidget>(window, "TabSheet1"), dir.filePath("console-trips.png")) && ok;
        // The map with every trip in view and the first one highlighted.
        child<QTabWidget>(window, "pageControl")->setCurrentWidget(child<QWidget>(window, "tabMap"));
        // The fit and the row selection happen before grabTab's 400 ms pump, which lets the map
        // redraw with them.
        child<QToolButton>(window, "btnMapFit")->click();
        child<QTableView>(window, "sgridTrips")->selectRow(0);
        ok = grabTab(window, child<QWidget>(window, "tabMap"), dir.filePath("console-map.png")) && ok;
        QApplication::exit(ok ? 0 : 1);
    });
}

}  // namespace tarvolink::console
