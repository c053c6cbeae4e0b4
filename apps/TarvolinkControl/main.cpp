// TarvolinkControl: the script workbench. Creates the main window, the
// connection and the debug terminal (only the main window is shown), then
// starts the reader thread once every window exists.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/TarvolinkControl/workbench_start.h"
#include "apps/common/device_link.h"
#include "apps/common/unit_source.h"
#include "apps/common/version.h"
#include "devicelink/qt/frm_comms.h"
#include "upgrade/frm_upgrade.h"
#include "workbench/code_editor.h"
#include "workbench/download/frm_download.h"
#include "workbench/frm_main.h"

using namespace tarvolink;

namespace {

void complain(const std::string& text)
{
    std::fprintf(stderr, "TarvolinkControl: %s\n", text.c_str());
}

// The screenshot hook of the documentation script: grabs the main window
// once it has been shown for a while, then ends the program.
void scheduleScreenshot(workbench::TfrmMain& window, const control::StartOptions& options)
{
    QTimer::singleShot(options.screenshotDelayMs, &window, [&window, file = options.screenshot] {
        window.refreshGrids();
        auto* memoDebug = window.findChild<workbench::DebugOutput*>("memoDebug");
        memoDebug->moveCursor(QTextCursor::End);
        memoDebug->ensureCursorVisible();
        const bool saved = window.grab().save(QString::fromStdString(file), "PNG");
        if (!saved)
            complain("cannot write " + file);
        QApplication::exit(saved ? 0 : 1);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    control::StartOptions options;
    std::string error;
    if (!control::parseStartOptions(std::move(args), options, error)) {
        complain(error);
        std::fprintf(stderr, "usage: TarvolinkControl [OPTION]... [SCRIPT] (see --help)\n");
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? control::startUsage().c_str() : versionLine("TarvolinkControl").c_str(), stdout);
        return 0;
    }

    // Without a display Qt would end the process with its own fatal message;
    // say what to do instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        complain("no display to open the window on; run it in a desktop session or under xvfb-run");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tarvolink Control");
    QApplication::setApplicationDisplayName("Tarvolink Control");
    QGuiApplication::setDesktopFileName("tarvolink-control");

    // One link over the whole bus, pinned to the unit chosen in the window.
    std::unique_ptr<link::UnitSource> source;
    if (link::UnitSource::make(options.link, source, error) != link::UnitSource::Made::Made) {
        complain(error);
        return 2;
    }
    std::unique_ptr<link::PinnedTransport> busTransport = source->busTransport();
    link::PinnedTransport& pinned = *busTransport;
    auto link = link::createDeviceLink(std::move(busTransport));

    // Windows in their order: the main window, the connection (inside the
    // link), the debug terminal, the code download dialog, the upgrade window.
    workbench::TfrmMain frmMain;
    link::TfrmComms frmComms(link->usb(), /*withQuick=*/false);
    auto* frmDownload = new workbench::TfrmDownload(link->port(), &frmMain);
    (void)upgrade::TfrmUpgrade::forParent(frmMain, upgrade::UpgradeProgram::Workbench, link->port());
    link->attachTerminal(frmComms, link::CommandEcho::Terminal);
    frmMain.attachLink(*link, frmComms);
    frmMain.attachUnitChooser([&source] { return source->chooserUnits(); }, pinned);
    frmMain.runCodeTransfer = [&frmMain, frmDownload](const engine::ProgramImage& image) {
        (void)frmDownload->sendProgram(image, frmMain.scriptProtocolVersion());
    };
    frmMain.runDeleteCode = [frmDownload] { (void)frmDownload->deleteCode(); };
    frmMain.upgradeFirmware = [&frmMain, &link] {
        (void)upgrade::runUpgradeFromMenu(&frmMain, upgrade::UpgradeProgram::Workbench, link->port());
    };

    if (!options.scriptFile.empty())
        (void)frmMain.openDocumentFile(QFile::decodeName(options.scriptFile.c_str()));
    if (!options.section.empty())
        frmMain.selectSection(QString::fromStdString(options.section));
    if (options.breakpointLine > 0)
        frmMain.findChild<workbench::CodeEditor*>("sciCode")->toggleBreakpoint(options.breakpointLine - 1);
    if (options.screenshot.empty())
        frmMain.showMaximized();
    else
        frmMain.show();  // a fixed size, so the pictures do not depend on the screen
    if (options.startDebugging)
        QTimer::singleShot(0, &frmMain, [&frmMain, sms = options.simulateSms] {
            frmMain.findChild<QPushButton*>("btnDebug")->click();
            if (!sms.empty()) {
                frmMain.findChild<QComboBox*>("cboxSimulate")->setCurrentIndex(1);
                frmMain.findChild<QPlainTextEdit*>("memoTrigger")->setPlainText(QString::fromStdString(sms));
                frmMain.findChild<QPushButton*>("btnSimulate")->click();
            }
        });
    if (!options.screenshot.empty())
        scheduleScreenshot(frmMain, options);

    link->start();
    const int status = QApplication::exec();
    // The reader may sit in a read for up to its time-out; do not linger for it.
    if (!link->stop(300))
        std::_Exit(status);
    return status;
}
