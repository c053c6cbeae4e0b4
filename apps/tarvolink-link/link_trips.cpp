// tarvolink-link trips: reads the unit's trips ("AT+TRIPS"), names their
// places from the user's coords.txt and writes them as CSV, GPX, KML, GeoJSON or
// xlsx.

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <string>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_commands.h"
#include "apps/tarvolink-link/console_session.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "console/core/coord_names.h"
#include "console/core/trip_table.h"
#include "console/export/trip_export.h"
#include "devicelink/core/command_words.h"

namespace tarvolink::link {

namespace {

using namespace tarvolink::console;

// The user's own names: <generic data folder>/Tarvolink/coords.txt, the file
// the console keeps them in.
std::filesystem::path userCoordsFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(QDir(folder).filePath(QStringLiteral("Tarvolink/coords.txt")).toStdString());
}

}  // namespace

int runTrips(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted)
{
    // Read only: the command never creates or changes the names file.
    CoordNameStore names(userCoordsFile());
    if (names.reloadNames() == StoreOutcome::Done && !names.lastError().empty())
        linkStatus("place names not read: " + names.lastError());

    TripTable table;
    int records = 0;
    ConsoleSession session(link, cl, std::move(interrupted));
    const bool connected = session.connect([&](std::string_view line) {
        if (table.applyRecordLine(line, names))
            ++records;
    });
    if (!connected)
        return kExitNoUnit;
    table.showTrips();
    if (!session.ask(link::kTripsCommand))
        return kExitFailed;
    // The grid keeps an empty row for "no trips"; a file gets the header only.
    table.trimEmptyRows();
    if (records == 0)
        linkStatus("the unit holds no trips");

    const TripFormat format = tripsFormat(cl.console);
    std::string error;
    if (cl.console.output && *cl.console.output != "-") {
        int leftOut = 0;
        if (!exportTrips(table, format, *cl.console.output, error, leftOut)) {
            linkStatus(error);
            return kExitFailed;
        }
        if (leftOut > 0)
            linkStatus(tripsLeftOutNote(leftOut));
        return kExitOk;
    }
    if (const int leftOut = tripsLeftOut(table, format); leftOut > 0)
        linkStatus(tripsLeftOutNote(leftOut));
    const std::string text = tripsText(table, format);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        linkStatus("cannot write to standard output");
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace tarvolink::link
