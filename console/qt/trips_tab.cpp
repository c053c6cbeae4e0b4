/*
 * Shows the unit's trip records in a read-only grid and lets the user name, rename or unname the
 * coordinates behind its place cells, open them on a map, and export the trips. Record lines go
 * into the TripTable `trips_` through takeTripRecord, and every change to the table ends in
 * tripsChanged, which refreshes the TripTableModel over `trips_` and emits tripsShown. A
 * right-click on a place cell opens the coordinate menu, which stores the row and raw column in
 * `popupRow_` and `popupRawColumn_`. The menu's actions read those two fields later, and the
 * naming actions end in namesChanged, which reloads the names and applies them to every row.
 */
#include "console/qt/trips_tab.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include "console/core/trip_table.h"
#include "console/core/web_map.h"
#include "console/export/trip_export.h"
#include "console/qt/console_text.h"
#include "console/qt/console_widgets.h"
#include "console/qt/trip_table_model.h"
#include "devicelink/core/command_words.h"

namespace tarvolink::console {

namespace {

// btnExcelClick finds the format again by comparing the dialog's chosen filter text with `filter`,
// so each filter string must be unique.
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
    {TripFormat::GeoJson, "GeoJSON for map programs (*.geojson)"},
};

// Done and Missing give an empty string; askPlaceName shows no message for either. WriteFailed
// adds the store's last error as plain grid text.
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
    // Only these two outcomes make askPlaceName ask again. Any other failure ends after its
    // message.
    return outcome == StoreOutcome::Exists || outcome == StoreOutcome::InvalidName;
}

}  // namespace

// The model is created in the body, after every member is built, so the `trips_` it references
// already exists.
TripsTab::TripsTab(const QString& coordsPath, const ConsolePrompts& prompts, std::function<void(std::string_view)> send,
                   QWidget* parent)
    : QWidget(parent),
      prompts_(prompts),
      send_(std::move(send)),
      names_(std::filesystem::path(coordsPath.toStdString()))
{
    setObjectName("TabSheet1");

    tripModel_ = new TripTableModel(trips_, this);
    sgridTrips = new QTableView(this);
    sgridTrips->setObjectName("sgridTrips");
    sgridTrips->setModel(tripModel_);
    sgridTrips->verticalHeader()->setVisible(false);
    // Rows are the font's height plus 6 pixels, for every row.
    sgridTrips->verticalHeader()->setDefaultSectionSize(sgridTrips->fontMetrics().height() + 6);
    sgridTrips->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgridTrips->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid never edits. The model's data only answers the display role.
    sgridTrips->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The columns start at widths that fit the grid; the user may drag them
    // wider, and the grid then scrolls sideways.
    sgridTrips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgridTrips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sgridTrips->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // A zero minimum lets fitColumns give a column any width, including none.
    sgridTrips->horizontalHeader()->setMinimumSectionSize(0);
    sgridTrips->horizontalHeader()->setHighlightSections(false);
    sgridTrips->setWordWrap(false);
    sgridTrips->setTextElideMode(Qt::ElideRight);
    // The raw coordinates stay in the table; their columns are never shown.
    sgridTrips->setColumnHidden(kColStartRaw, true);
    sgridTrips->setColumnHidden(kColEndRaw, true);
    // Tool tips and mouse presses arrive at the viewport, where the cells are drawn. Resize events
    // arrive at the view itself.
    sgridTrips->viewport()->installEventFilter(this);
    // The column widths follow the grid's own width, which the layout sets
    // after the window's resize.
    sgridTrips->installEventFilter(this);
    // The selection model exists only once setModel has run, so this connection must come after
    // it. It emits the trip table row, or 0 when nothing is selected.
    connect(sgridTrips->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit tripRowSelected(selectedTripRow()); });

    pmenuCoordinate = new QMenu(this);
    pmenuCoordinate->setObjectName("pmenuCoordinate");
    OpeninGoogleMaps1 = pmenuCoordinate->addAction("Open in Google Maps");
    OpeninGoogleMaps1->setObjectName("OpeninGoogleMaps1");
    btnNameCoordinate = pmenuCoordinate->addAction("Name Coordinate");
    btnNameCoordinate->setObjectName("btnNameCoordinate");
    btnRenameCoordinate = pmenuCoordinate->addAction("Rename Coordinate");
    btnRenameCoordinate->setObjectName("btnRenameCoordinate");
    btnDeleteName = pmenuCoordinate->addAction("Delete Name");
    btnDeleteName->setObjectName("btnDeleteName");
    connect(OpeninGoogleMaps1, &QAction::triggered, this, &TripsTab::OpeninGoogleMaps1Click);
    connect(btnNameCoordinate, &QAction::triggered, this, &TripsTab::btnNameCoordinateClick);
    connect(btnRenameCoordinate, &QAction::triggered, this, &TripsTab::btnRenameCoordinateClick);
    connect(btnDeleteName, &QAction::triggered, this, &TripsTab::btnDeleteNameClick);

    btnGetTrips = button(this, "btnGetTrips", "Show Trips");
    btnDeleteAll = button(this, "btnDeleteAll", "&Delete All Trips");
    btnExcel = button(this, "btnExcel", "Export to Excel");
    btnExcel->setToolTip("Export the trips as a spreadsheet (xlsx), CSV, GPX, KML or GeoJSON file");
    connect(btnGetTrips, &QPushButton::clicked, this, &TripsTab::btnGetTripsClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TripsTab::btnDeleteAllClick);
    connect(btnExcel, &QPushButton::clicked, this, &TripsTab::btnExcelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnGetTrips);
    buttons->addWidget(btnDeleteAll);
    buttons->addWidget(btnExcel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sgridTrips, 1);
    layout->addLayout(buttons);

    // The names file (its folder and an empty file when missing), then the
    // names into memory, where every lookup is served from.
    (void)names_.open();
    (void)names_.reloadNames();
}

TripsTab::~TripsTab() = default;

bool TripsTab::eventFilter(QObject* watched, QEvent* event)
{
    // Resize is not consumed, so the view still handles its own resize after the columns are
    // refitted.
    if (sgridTrips != nullptr && watched == sgridTrips && event->type() == QEvent::Resize)
        fitColumns();
    if (sgridTrips != nullptr && watched == sgridTrips->viewport() && event->type() == QEvent::ToolTip) {
        sgridTripsToolTip(*static_cast<QHelpEvent*>(event));
        // Every viewport tool tip is consumed, so only sgridTripsToolTip decides whether one
        // shows.
        return true;
    }
    if (sgridTrips != nullptr && watched == sgridTrips->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press is consumed only when the coordinate menu opened. Left clicks and other right
        // clicks still reach the view and select rows.
        if (sgridTripsMouseDown(mouse->button(), mouse->position().toPoint()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TripsTab::clear()
{
    trips_.clear();
    tripsChanged();
}

void TripsTab::setUnitEnabled(bool enabled)
{
    for (QPushButton* b : {btnGetTrips, btnExcel, btnDeleteAll})
        b->setEnabled(enabled);
}

void TripsTab::takeTripRecord(std::string_view line)
{
    // The grid is refreshed only when the table reports that the line changed it.
    if (trips_.applyRecordLine(line, names_))
        tripsChanged();
}

void TripsTab::tripsChanged()
{
    if (tripModel_ != nullptr)
        tripModel_->tableChanged();
    emit tripsShown();
}

int TripsTab::selectedTripRow() const
{
    const QModelIndexList rows = sgridTrips->selectionModel()->selectedRows();
    // Grid row 0 is table row 1, because the table's row 0 is the header.
    return rows.isEmpty() ? 0 : TripTableModel::tableRow(rows.front().row());
}

void TripsTab::selectTripRows(const QList<int>& rows)
{
    QItemSelection selection;
    for (const int row : rows) {
        // `row - 1` is the inverse of tableRow. Row 0, or rows past the end, give invalid indexes
        // and are skipped. When none is valid, the current selection is left as it was.
        const QModelIndex index = tripModel_->index(row - 1, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    if (selection.isEmpty())
        return;
    QItemSelectionModel* selected = sgridTrips->selectionModel();
    // The new selection replaces the old one as whole rows. The view scrolls to the first valid
    // row in the order given.
    selected->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    sgridTrips->scrollTo(selection.indexes().front());
}

void TripsTab::namesChanged()
{
    (void)names_.reloadNames();
    // The names are reloaded before they are applied, so every row shows the names as stored now.
    trips_.nameAllRows(names_);
    tripsChanged();
}

void TripsTab::btnGetTripsClick()
{
    trips_.showTrips();
    tripsChanged();
    // The table and grid are updated before the command goes out. The unit's answer is not awaited
    // here.
    send_(link::kTripsCommand);
}

void TripsTab::btnDeleteAllClick()
{
    // Nothing is cleared or sent unless the user confirms.
    if (!prompts_.askYesNo(window(), "Delete All", "Are you sure you want to delete all trips?"))
        return;
    clear();
    send_(link::kDeleteAllTripsCommand);
    send_(link::kTripsCommand);
    trips_.nameAllRows(names_);
    tripsChanged();
}

void TripsTab::sgridTripsToolTip(const QHelpEvent& event)
{
    const QModelIndex index = sgridTrips->indexAt(event.pos());
    // An index under no cell gives empty text, so the tip is hidden.
    const QString text = index.isValid() ? index.data().toString() : QString();
    const QRect cell = sgridTrips->visualRect(index);
    // The view's own margin on either side of a cell's text.
    const int margin = sgridTrips->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sgridTrips) + 1;
    // The tip shows only when the text does not fit. For example, text 120 pixels wide with a
    // margin of 3 needs 126 pixels: a cell 126 wide hides the tip, and a cell 125 wide shows it.
    if (text.isEmpty() || sgridTrips->fontMetrics().horizontalAdvance(text) + 2 * margin <= cell.width()) {
        QToolTip::hideText();
        return;
    }
    // Escaped: a name or the unit's text is never read as markup.
    QToolTip::showText(event.globalPos(), "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>",
                       sgridTrips->viewport(), cell);
}

void TripsTab::fitColumns()
{
    if (sgridTrips == nullptr)
        return;
    const std::array<int, kTripColumns> widths = tripColumnWidths(sgridTrips->width());
    // Only the first kTripShownColumns columns are given widths.
    for (int column = 0; column < kTripShownColumns; ++column)
        sgridTrips->setColumnWidth(column, widths[static_cast<size_t>(column)]);
}

bool TripsTab::sgridTripsMouseDown(Qt::MouseButton button, const QPoint& pos)
{
    // Returning false lets the view handle the press as usual.
    if (button != Qt::RightButton)
        return false;
    const QModelIndex index = sgridTrips->indexAt(pos);
    if (!index.isValid())
        return false;
    const int row = TripTableModel::tableRow(index.row());
    const int column = index.column();
    // A cell without a raw coordinate behind it opens no menu.
    if (trips_.rawCoordinateAt(row, column).empty())
        return false;

    // Any other column with a coordinate opens the start place's menu.
    popupPlaceMenu(row, column == kColEndPlace, sgridTrips->viewport()->mapToGlobal(pos));
    return true;
}

void TripsTab::popupPlaceMenu(int row, bool atEnd, const QPoint& globalPos)
{
    const int column = atEnd ? kColEndPlace : kColStartPlace;
    // This slot can be called from outside with any row, so the row and its coordinate are checked
    // again. Rows 1 up to rowCount() - 1 are trips.
    if (row < 1 || row >= trips_.rowCount() || trips_.rawCoordinateAt(row, column).empty())
        return;
    // A cell that still shows a coordinate has no name yet, so it offers Name. A named cell offers
    // Rename instead.
    const bool showsCoordinate = isCoordinate(trips_.cell(row, column));
    btnNameCoordinate->setVisible(showsCoordinate);
    btnRenameCoordinate->setVisible(!showsCoordinate);
    OpeninGoogleMaps1->setVisible(true);
    btnDeleteName->setVisible(true);
    popupRow_ = row;
    // The raw column is taken to be four columns after its place column. popupCellText subtracts
    // the 4 again.
    popupRawColumn_ = column + 4;
    pmenuCoordinate->popup(globalPos);
}

QString TripsTab::popupCellText() const
{
    // The table may have shrunk since the menu opened, for instance after a clear, so the stored
    // row is checked against the current row count.
    if (popupRow_ < 1 || popupRow_ >= trips_.rowCount())
        return {};
    return gridText(trips_.cell(popupRow_, popupRawColumn_ - 4));
}

void TripsTab::OpeninGoogleMaps1Click()
{
    if (popupRow_ < 1 || popupRow_ >= trips_.rowCount())
        return;
    const std::string& raw = trips_.cell(popupRow_, popupRawColumn_);
    // Already percent-encoded: the address is taken as it stands.
    const QUrl address(QString::fromStdString(mapAddress(raw)), QUrl::StrictMode);
    // When no browser starts, the message shows the address so the user can still use it.
    if (!prompts_.openUrl(address))
        prompts_.showMessage(window(), "Open in Google Maps",
                             "No web browser could be started to show the map.\nThe address is:\n" +
                                 address.toString());
}

void TripsTab::askPlaceName(const QString& title, QString typed, const QString& unchanged,
                            const std::function<StoreOutcome(const std::string&)>& store)
{
    // A name refused for itself is offered again as typed, to be mended.
    while (true) {
        const std::optional<QString> answer = prompts_.askText(window(), title, "Coordinate Name:", typed);
        // Cancelling, or answering exactly `unchanged`, returns without reloading the names.
        if (!answer || *answer == unchanged)
            return;
        // The shown text is turned back into the store's form before it is stored.
        const StoreOutcome outcome = store(userText(*answer));
        if (outcome != StoreOutcome::Done && outcome != StoreOutcome::Missing)
            prompts_.showMessage(window(), title, storeProblem(outcome, names_));
        // Any outcome other than Exists or InvalidName leaves the loop and reloads the names, even
        // after a failure.
        if (!nameToMend(outcome))
            break;
        typed = *answer;
    }
    namesChanged();
}

void TripsTab::btnNameCoordinateClick()
{
    if (popupRow_ < 1 || popupRow_ >= trips_.rowCount())
        return;
    // A copy, so the coordinate stored is the one the menu opened on, whatever the table does
    // while the prompt is up.
    const std::string raw = trips_.cell(popupRow_, popupRawColumn_);
    // `unchanged` is empty, so an empty answer returns without storing anything.
    askPlaceName("Name Coordinate", QString(), QString(),
                 [&](const std::string& name) { return names_.addName(name, raw); });
}

void TripsTab::btnRenameCoordinateClick()
{
    const QString oldName = popupCellText();
    if (oldName.isEmpty())
        return;
    // The prompt starts with the old name. Answering it unchanged does nothing.
    askPlaceName("Rename Coordinate", oldName, oldName,
                 [&](const std::string& name) { return names_.renameName(userText(oldName), name); });
}

void TripsTab::btnDeleteNameClick()
{
    const QString name = popupCellText();
    if (name.isEmpty())
        return;
    if (!prompts_.askYesNo(window(), "Delete name", "Delete coordinate name: " + name + "?"))
        return;
    // Deleting is a rename to the empty name. Only a failed write is reported, and the names are
    // reloaded in every case.
    const StoreOutcome outcome = names_.renameName(userText(name), "");
    if (outcome == StoreOutcome::WriteFailed)
        prompts_.showMessage(window(), "Delete name", storeProblem(outcome, names_));
    namesChanged();
}

void TripsTab::btnExcelClick()
{
    QStringList filters;
    for (const ExportChoice& choice : kExportChoices)
        filters << choice.filter;
    const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
    QSettings settings;
    // The folder is, in order of preference: the last export's folder, then Documents, then the
    // home folder, each used only if it is an existing folder.
    QString folder = settings.value(kExportFolderSetting).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString suggested =
        QDir(folder).filePath(QString::fromStdString(defaultExportFileName(TripFormat::Xlsx, today)));

    const std::optional<ConsolePrompts::SaveChoice> choice =
        prompts_.askSaveFile(window(), "Export Trips", suggested, filters);
    if (!choice)
        return;
    // The folder is remembered before the export runs, so it is kept even when the export fails.
    settings.setValue(kExportFolderSetting, QFileInfo(choice->path).absolutePath());

    // The chosen filter decides; a name typed with another known extension
    // wins over it, and a name without one gets the filter's.
    TripFormat format = TripFormat::Xlsx;
    // When no filter text matches, the format stays Xlsx.
    for (const ExportChoice& c : kExportChoices)
        if (choice->filter == QLatin1String(c.filter))
            format = c.format;
    QString path = choice->path;
    const QString suffix = QFileInfo(path).suffix();
    // Example: with the CSV filter, "trips.kml" exports KML unchanged. "trips" becomes
    // "trips.csv", and "trips.txt" becomes "trips.txt.csv" when tripFormatFromName does not
    // recognise "txt".
    if (const std::optional<TripFormat> typed = tripFormatFromName(suffix.toStdString()))
        format = *typed;
    else {
        path += "." + QString::fromLatin1(tripFormatExtension(format).data(),
                                          static_cast<qsizetype>(tripFormatExtension(format).size()));
        // The dialog asked about the name as typed, not this one.
        if (QFileInfo::exists(path) &&
            !prompts_.askYesNo(window(), "Export Trips", path + " already exists.\nDo you want to replace it?"))
            return;
    }

    std::string error;
    int leftOut = 0;
    const bool written =
        exportTrips(trips_, format, std::filesystem::path(QFile::encodeName(path).toStdString()), error, leftOut);
    // An Excel export is opened once it is written, and any left-out count is not reported for it.
    // Other formats report an error or the left-out note, and a complete export shows nothing.
    if (format == TripFormat::Xlsx) {
        if (!written) {
            prompts_.showMessage(window(), "Export to Excel", "Error exporting to Excel\n" + gridText(error));
            return;
        }
        if (!prompts_.openUrl(QUrl::fromLocalFile(path)))
            prompts_.showMessage(window(), "Export to Excel",
                                 "The trips were saved to " + path + "\nbut no program could be started to open it.");
        return;
    }
    if (!written)
        prompts_.showMessage(window(), "Export Trips", "Error exporting the trips\n" + gridText(error));
    else if (leftOut > 0)
        prompts_.showMessage(window(), "Export Trips",
                             "The trips were saved to " + path + "\n" + gridText(tripsLeftOutNote(leftOut)));
}

}  // namespace tarvolink::console
