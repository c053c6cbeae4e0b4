#include "console/qt/trip_table_model.h"

#include "console/core/trip_table.h"
#include "console/qt/console_text.h"

namespace tarvolink::console {

TripTableModel::TripTableModel(const TripTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), shownRows_(table.rowCount() - 1)
{}

void TripTableModel::tableChanged()
{
    const int rows = table_.rowCount() - 1;
    if (rows > shownRows_) {
        beginInsertRows({}, shownRows_, rows - 1);
        shownRows_ = rows;
        endInsertRows();
    } else if (rows < shownRows_) {
        beginRemoveRows({}, rows, shownRows_ - 1);
        shownRows_ = rows;
        endRemoveRows();
    }
    // The view repaints only what it shows, however many rows changed.
    if (shownRows_ > 0)
        emit dataChanged(index(0, 0), index(shownRows_ - 1, kTripColumns - 1), {Qt::DisplayRole});
}

int TripTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows_;
}

int TripTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kTripColumns;
}

QVariant TripTableModel::data(const QModelIndex& index, int role) const
{
    // The table may already be shorter than the rows shown: a view can ask
    // for data while the removal is being announced.
    if (!index.isValid() || index.row() >= shownRows_ || index.column() >= kTripColumns ||
        tableRow(index.row()) >= table_.rowCount())
        return {};
    // No tool tips: Qt would read a tip that looks like markup as markup.
    if (role == Qt::DisplayRole)
        return gridText(table_.cell(tableRow(index.row()), index.column()));
    return {};
}

QVariant TripTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kTripColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return gridText(kTripHeader[static_cast<size_t>(section)]);
}

}  // namespace tarvolink::console
