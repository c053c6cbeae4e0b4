// TarvolinkTrack: the tracker console. Builds the device link the command
// line asks for, shows the main window and runs the event loop; the other
// windows follow the first paint, and the reader starts once they exist.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/TarvolinkTrack/console_app.h"
#include "apps/TarvolinkTrack/screenshot_tour.h"
#include "apps/common/device_link.h"
#include "apps/common/unit_source.h"
#include "apps/common/version.h"

using namespace tarvolink;

namespace {

constexpr std::string_view kUsage =
    "usage: TarvolinkTrack [--virtual-unit[=FAULTS]] [--screenshot=FOLDER] [Qt options]\n"
    "  --virtual-unit[=FAULTS]  talk to the built-in virtual unit instead of a unit on USB\n"
    "  --screenshot=FOLDER      write a picture of each tab into FOLDER, then exit\n"
    "  -h, --help               show this text\n"
    "  --version                show the version\n";
constexpr std::string_view kScreenshotOption = "--screenshot=";
constexpr int kScreenshotSettleMs = 8000;

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs(versionLine("TarvolinkTrack").c_str(), stdout);
            return 0;
        }
    }

    QApplication app(argc, argv);  // takes the Qt options out of argv
    QApplication::setOrganizationName("Tarvolink");
    QApplication::setApplicationName("TarvolinkTrack");
    QApplication::setApplicationDisplayName("Tarvolink Track");
    QApplication::setDesktopFileName("tarvolink-track");

    std::vector<std::string> args(argv + 1, argv + argc);
    link::LinkOptions options;
    std::string error;
    if (!link::takeLinkOptions(args, options, error)) {
        std::fprintf(stderr, "TarvolinkTrack: %s\n%s", error.c_str(), kUsage.data());
        return 2;
    }
    QString screenshotFolder;
    for (const std::string& arg : args) {
        if (arg.starts_with(kScreenshotOption) && arg.size() > kScreenshotOption.size()) {
            screenshotFolder = QString::fromLocal8Bit(arg.substr(kScreenshotOption.size()));
        } else {
            std::fprintf(stderr, "TarvolinkTrack: unknown argument %s\n%s", link::printable(arg).c_str(),
                         kUsage.data());
            return 2;
        }
    }

    // One link over the whole bus, pinned to the unit chosen in the window.
    std::unique_ptr<link::UnitSource> source;
    if (link::UnitSource::make(options, source, error) != link::UnitSource::Made::Made) {
        std::fprintf(stderr, "TarvolinkTrack: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<link::PinnedTransport> busTransport = source->busTransport();
    link::PinnedTransport& pinned = *busTransport;
    auto deviceLink = link::createDeviceLink(std::move(busTransport));

    console::ConsoleApp console(*deviceLink, console::defaultCoordsPath(), console::defaultSettingsIniPath(),
                                console::ConsolePrompts::desktop());
    console.frmMain.attachUnitChooser([&source] { return source->chooserUnits(); }, pinned);
    if (!screenshotFolder.isEmpty())
        console::startScreenshotTour(console.frmMain, screenshotFolder, kScreenshotSettleMs);
    console.start();
    const int status = QApplication::exec();
    // The console has stopped the reader as the loop ended; one still inside
    // a read must not keep the process (and the unit) any longer.
    if (!deviceLink->stop(console::ConsoleApp::kStopWaitMs))
        std::_Exit(status);
    return status;
}
