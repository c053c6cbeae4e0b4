#pragma once
// The trip grid's model: a read-only view of the console's TripTable (its
// header row as the grid's header, its trip rows as the grid's rows). Cells
// are plain text; nothing from the unit is ever read as markup.

#include <QAbstractTableModel>

namespace tarvolink::console {

class TripTable;

class TripTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TripTableModel(const TripTable& table, QObject* parent = nullptr);

    // Call after every change of the table: rows come and go as the table's
    // do, and every cell is shown anew.
    void tableChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Grid row of a table row and back (the table's row 0 is the header).
    static int tableRow(int gridRow) { return gridRow + 1; }

private:
    const TripTable& table_;
    int shownRows_ = 0;
};

}  // namespace tarvolink::console
