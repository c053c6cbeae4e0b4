#pragma once
// The console's Trip Meter tab: the unit's trip records with the user's
// names for places, the coordinate menu (map, name, rename, delete name) and
// the export.

#include <QList>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "console/core/coord_names.h"
#include "console/core/trip_table.h"
#include "console/qt/console_prompts.h"

class QAction;
class QHelpEvent;
class QMenu;
class QPushButton;
class QTableView;

namespace tarvolink::console {

class TripTableModel;

class TripsTab : public QWidget {
    Q_OBJECT
public:
    // The folder of the last export, offered by the next one.
    static constexpr const char* kExportFolderSetting = "Export/Folder";

    // `coordsPath`: the names file (its folder and an empty file are created
    // when missing). `send`: a command to the unit.
    TripsTab(const QString& coordsPath, const ConsolePrompts& prompts, std::function<void(std::string_view)> send,
             QWidget* parent = nullptr);
    ~TripsTab() override;

    // A "+TRIPS," record.
    void takeTripRecord(std::string_view line);
    void clear();
    void setUnitEnabled(bool enabled);
    // The column widths for the grid's width.
    void fitColumns();

    CoordNameStore& names() { return names_; }
    const TripTable& trips() const { return trips_; }
    // The trip table's row selected in the grid (1 the first trip), 0 for none.
    int selectedTripRow() const;

public slots:
    // Selects these trip table rows in the grid and scrolls to the first.
    void selectTripRows(const QList<int>& rows);
    // The place menu of a row's start or end, as a right-click on its cell opens it.
    void popupPlaceMenu(int row, bool atEnd, const QPoint& globalPos);

signals:
    // The trips or their place names changed.
    void tripsShown();
    void tripRowSelected(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void btnGetTripsClick();
    void btnDeleteAllClick();
    void btnExcelClick();
    void OpeninGoogleMaps1Click();
    void btnNameCoordinateClick();
    void btnRenameCoordinateClick();
    void btnDeleteNameClick();

private:
    // A press on the grid at `pos` (viewport coordinates): on a place cell
    // with the right button, opens the coordinate menu and returns true.
    bool sgridTripsMouseDown(Qt::MouseButton button, const QPoint& pos);
    void tripsChanged();
    void namesChanged();
    // The whole text of a cell too narrow for it, as a tool tip.
    void sgridTripsToolTip(const QHelpEvent& event);
    QString popupCellText() const;
    // Asks for a place name until `store` takes it or the user cancels or
    // answers `unchanged`; then the grid shows the names anew.
    void askPlaceName(const QString& title, QString typed, const QString& unchanged,
                      const std::function<StoreOutcome(const std::string&)>& store);

    const ConsolePrompts& prompts_;
    std::function<void(std::string_view)> send_;
    CoordNameStore names_;
    TripTable trips_;
    TripTableModel* tripModel_ = nullptr;
    int popupRow_ = -1;
    int popupRawColumn_ = -1;

    QTableView* sgridTrips = nullptr;
    QPushButton* btnGetTrips = nullptr;
    QPushButton* btnDeleteAll = nullptr;
    QPushButton* btnExcel = nullptr;
    QMenu* pmenuCoordinate = nullptr;
    QAction* OpeninGoogleMaps1 = nullptr;
    QAction* btnNameCoordinate = nullptr;
    QAction* btnRenameCoordinate = nullptr;
    QAction* btnDeleteName = nullptr;
};

}  // namespace tarvolink::console
