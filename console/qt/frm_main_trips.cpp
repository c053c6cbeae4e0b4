// TfrmMain: the Trip Meter tab — trip records, place names, the coordinate
// menu and the export.

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QUrl>

#include "console/core/trip_table.h"
#include "console/core/web_map.h"
#include "console/export/trip_export.h"
#include "console/qt/console_text.h"
#include "console/qt/frm_main.h"
#include "console/qt/trip_table_model.h"

namespace tarvolink::console {

namespace {

// Pairs a trip format with the text of its file-dialog filter. btnExcelClick finds the format by
// comparing the dialog's chosen filter with this text, so the strings passed to the dialog and the
// ones compared must stay the same.
struct ExportChoice {
    TripFormat format;
    const char* filter;
};
// The first one is preselected.
constexpr ExportChoice kExportChoices[] = {
    {TripFormat::Xlsx, "Excel workbook (*.xlsx)"},
    {TripFormat::Csv, "CSV, comma-separated values (*.csv)"},
    {TripFormat::Gpx, "GPX 1.1 routes (*.gpx)"},
    {TripFormat::Kml, "KML for map programs (*.kml)"},
};

// Gives the message for a store outcome that needs one. Done and Missing give an empty string, so
// callers show it only for the other outcomes. WriteFailed adds the store's last error on a second
// line.
QString storeProblem(StoreOutcome outcome, const CoordNameStore& store)
{
    switch (outcome) {
    case StoreOutcome::Exists:
        return "Name already Exists!";
    case StoreOutcome::InvalidName:
        return "A place name cannot be empty or hold a comma, a double quote or a line break.";
    case StoreOutcome::InvalidCoordinate:
        return "This place has no usable coordinate to name.";
    case StoreOutcome::WriteFailed:
        return "The place names could not be saved.\n" + gridText(store.lastError());
    case StoreOutcome::Done:
    case StoreOutcome::Missing:
        break;
    }
    return {};
}

// The name itself was refused: the user may mend it.
bool nameToMend(StoreOutcome outcome)
{
    // Only these two outcomes keep the naming loops asking, with the typed text offered again. Any
    // other outcome, including Done, ends the loop.
    return outcome == StoreOutcome::Exists || outcome == StoreOutcome::InvalidName;
}

}  // namespace

// The table model is refreshed only when applyRecordLine reports that the line changed the trips.
void TfrmMain::takeTripRecord(std::string_view line)
{
    if (trips_.applyRecordLine(line, names_))
        tripsChanged();
}

void TfrmMain::tripsChanged()
{
    // With no model yet, the change stays in trips_ and nothing is redrawn.
    if (tripModel_ != nullptr)
        tripModel_->tableChanged();
}

// The reload's result is ignored. Every row is then named again from whatever the store now holds,
// so an added, renamed or deleted name shows at once.
void TfrmMain::namesChanged()
{
    (void)names_.reloadNames();
    trips_.nameAllRows(names_);
    tripsChanged();
}

void TfrmMain::btnGetTripsClick()
{
    // The table is refreshed before the unit is asked. The unit's records come back later, one
    // line at a time, through takeTripRecord.
    trips_.showTrips();
    tripsChanged();
    sendCommand(link::kTripsCommand);
}

void TfrmMain::btnDeleteAllClick()
{
    if (!prompts_.askYesNo(this, "Delete All", "Are you sure you want to delete all trips?"))
        return;
    // The local table is emptied before the unit is told to delete. The trips command that follows
    // asks for whatever the unit still holds, and nameAllRows runs over the rows present at that
    // moment.
    trips_.clear();
    tripsChanged();
    sendCommand(link::kDeleteAllTripsCommand);
    sendCommand(link::kTripsCommand);
    trips_.nameAllRows(names_);
    tripsChanged();
}

void TfrmMain::sgridTripsToolTip(const QHelpEvent& event)
{
    const QModelIndex index = sgridTrips->indexAt(event.pos());
    const QString text = index.isValid() ? index.data().toString() : QString();
    const QRect cell = sgridTrips->visualRect(index);
    // The view's own margin on either side of a cell's text.
    const int margin = sgridTrips->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sgridTrips) + 1;
    // A tooltip appears only when the text does not fit. For example, with a margin of 3, a 90 px
    // text needs 96 px, so a 100 px cell gets no tooltip and any shown one is hidden.
    if (text.isEmpty() || sgridTrips->fontMetrics().horizontalAdvance(text) + 2 * margin <= cell.width()) {
        QToolTip::hideText();
        return;
    }
    // Escaped: a name or the unit's text is never read as markup.
    QToolTip::showText(event.globalPos(), "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>",
                       sgridTrips->viewport(), cell);
}

void TfrmMain::FormResize()
{
    // Until the trips table exists there is nothing to size. Widths are worked out for all
    // kTripColumns, but only the shown ones are applied.
    if (sgridTrips == nullptr)
        return;
    const std::array<int, kTripColumns> widths = tripColumnWidths(sgridTrips->width());
    for (int column = 0; column < kTripShownColumns; ++column)
        sgridTrips->setColumnWidth(column, widths[static_cast<size_t>(column)]);
}

// Returns true only for a right-click on a cell that holds a raw coordinate. When `open` is false,
// the menu items and the remembered cell are set up but the menu is not popped up.
bool TfrmMain::sgridTripsMouseDown(Qt::MouseButton button, const QPoint& pos, bool open)
{
    if (button != Qt::RightButton)
        return false;
    const QModelIndex index = sgridTrips->indexAt(pos);
    if (!index.isValid())
        return false;
    // Maps the view's row to the row of the trips table.
    const int row = TripTableModel::tableRow(index.row());
    const int column = index.column();
    if (trips_.rawCoordinateAt(row, column).empty())
        return false;

    // A cell still showing a coordinate offers Name; one already showing a place name offers
    // Rename instead.
    const bool showsCoordinate = isCoordinate(trips_.cell(row, column));
    btnNameCoordinate->setVisible(showsCoordinate);
    btnRenameCoordinate->setVisible(!showsCoordinate);
    OpeninGoogleMaps1->setVisible(true);
    btnDeleteName->setVisible(true);
    popupRow_ = row;
    // The stored column is offset by 4. The raw coordinate is read at popupRawColumn_, and the
    // shown text 4 columns back. For example, a click in view column 2 stores 6.
    popupRawColumn_ = column + 4;
    if (open)
        pmenuCoordinate->popup(sgridTrips->viewport()->mapToGlobal(pos));
    return true;
}

QString TfrmMain::popupCellText() const
{
    // Row 0 and rows past the end give empty text. The table may have changed since the menu was
    // opened, so callers stop on empty text.
    if (popupRow_ < 1 || popupRow_ >= trips_.rowCount())
        return {};
    return gridText(trips_.cell(popupRow_, popupRawColumn_ - 4));
}

void TfrmMain::OpeninGoogleMaps1Click()
{
    if (popupRow_ < 1 || popupRow_ >= trips_.rowCount())
        return;
    const std::string& raw = trips_.cell(popupRow_, popupRawColumn_);
    // Already percent-encoded: the address is taken as it stands.
    const QUrl address(QString::fromStdString(mapAddress(raw)), QUrl::StrictMode);
    // When no browser starts, the address is shown instead so it can still be used.
    if (!prompts_.openUrl(address))
        prompts_.showMessage(this, "Open in Google Maps",
                             "No web browser could be started to show the map.\nThe address is:\n" +
                                 address.toString());
}

void TfrmMain::btnNameCoordinateClick()
{
    if (popupRow_ < 1 || popupRow_ >= trips_.rowCount())
        return;
    const std::string raw = trips_.cell(popupRow_, popupRawColumn_);
    // A name refused for itself is offered again as typed, to be mended.
    QString typed;
    // Cancelling or an empty name returns before namesChanged, so nothing is reloaded. A failure
    // other than a bad name shows its message, leaves the loop and still reloads.
    while (true) {
        const std::optional<QString> name = prompts_.askText(this, "Name Coordinate", "Coordinate Name:", typed);
        if (!name || name->isEmpty())
            return;
        const StoreOutcome outcome = names_.addName(userText(*name), raw);
        if (outcome != StoreOutcome::Done)
            prompts_.showMessage(this, "Name Coordinate", storeProblem(outcome, names_));
        if (!nameToMend(outcome))
            break;
        typed = *name;
    }
    namesChanged();
}

void TfrmMain::btnRenameCoordinateClick()
{
    const QString oldName = popupCellText();
    if (oldName.isEmpty())
        return;
    // The prompt starts with the old name, and after a refused name it starts with the refused
    // text.
    QString typed = oldName;
    while (true) {
        const std::optional<QString> answer = prompts_.askText(this, "Rename Coordinate", "Coordinate Name:", typed);
        // Cancelling, or keeping the name unchanged, leaves without touching the store.
        if (!answer || *answer == oldName)
            return;
        const StoreOutcome outcome = names_.renameName(userText(oldName), userText(*answer));
        // Missing is not reported: the old name is no longer stored. The loop ends and the reload
        // shows the current state.
        if (outcome != StoreOutcome::Done && outcome != StoreOutcome::Missing)
            prompts_.showMessage(this, "Rename Coordinate", storeProblem(outcome, names_));
        if (!nameToMend(outcome))
            break;
        typed = *answer;
    }
    namesChanged();
}

void TfrmMain::btnDeleteNameClick()
{
    const QString name = popupCellText();
    if (name.isEmpty())
        return;
    if (!prompts_.askYesNo(this, "Delete name", "Delete coordinate name: " + name + "?"))
        return;
    // A name is deleted by renaming it to the empty string. Only a failed write is reported.
    const StoreOutcome outcome = names_.renameName(userText(name), "");
    if (outcome == StoreOutcome::WriteFailed)
        prompts_.showMessage(this, "Delete name", storeProblem(outcome, names_));
    namesChanged();
}

void TfrmMain::btnExcelClick()
{
    QStringList filters;
    for (const ExportChoice& choice : kExportChoices)
        filters << choice.filter;
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    QSettings settings;
    // The folder falls back in order: the remembered export folder, then Documents, then the home
    // folder. Each step is taken only if the previous one is empty or not a directory.
    QString folder = settings.value(kExportFolderSetting).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString suggested =
        QDir(folder).filePath(QString::fromStdString(defaultExportFileName(TripFormat::Xlsx, today)));

    const std::optional<ConsolePrompts::SaveChoice> choice =
        prompts_.askSaveFile(this, "Export Trips", suggested, filters);
    if (!choice)
        return;
    // The folder is remembered as soon as a path is chosen, even if the export then fails.
    settings.setValue(kExportFolderSetting, QFileInfo(choice->path).absolutePath());

    // The chosen filter decides; a name typed with another known extension
    // wins over it, and a name without one gets the filter's.
    TripFormat format = TripFormat::Xlsx;
    // If no filter text matches, the format stays Xlsx.
    for (const ExportChoice& c : kExportChoices)
        if (choice->filter == QLatin1String(c.filter))
            format = c.format;
    QString path = choice->path;
    const QString suffix = QFileInfo(path).suffix();
    // For example, "trips.gpx" chosen under the Excel filter is written as GPX, and "trips" under
    // the CSV filter becomes "trips.csv".
    if (const std::optional<TripFormat> typed = tripFormatFromName(suffix.toStdString()))
        format = *typed;
    else {
        path += "." + QString::fromLatin1(tripFormatExtension(format).data(),
                                          static_cast<qsizetype>(tripFormatExtension(format).size()));
        // The dialog asked about the name as typed, not this one.
        if (QFileInfo::exists(path) &&
            !prompts_.askYesNo(this, "Export Trips", path + " already exists.\nDo you want to replace it?"))
            return;
    }

    std::string error;
    int leftOut = 0;
    // leftOut receives how many trips could not be written.
    const bool written =
        exportTrips(trips_, format, std::filesystem::path(QFile::encodeName(path).toStdString()), error, leftOut);
    // A written workbook is opened with the system's program for it. leftOut is not reported for
    // this format.
    if (format == TripFormat::Xlsx) {
        if (!written) {
            prompts_.showMessage(this, "Export to Excel", "Error exporting to Excel\n" + gridText(error));
            return;
        }
        if (!prompts_.openUrl(QUrl::fromLocalFile(path)))
            prompts_.showMessage(this, "Export to Excel",
                                 "The trips were saved to " + path + "\nbut no program could be started to open it.");
        return;
    }
    // For the other formats, a successful export speaks only when some trips were left out.
    if (!written)
        prompts_.showMessage(this, "Export Trips", "Error exporting the trips\n" + gridText(error));
    else if (leftOut > 0)
        prompts_.showMessage(this, "Export Trips",
                             "The trips were saved to " + path + "\n" + gridText(tripsLeftOutNote(leftOut)));
}

}  // namespace tarvolink::console
