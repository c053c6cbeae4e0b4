#pragma once
// The four variable grids of the Debugging page: system variables (with
// slot address and note), user variables, user strings and system strings.
// Each grid is a table view over a plain text model that a refresh replaces
// in one go, so repainting costs one dataChanged per grid.

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>

#include <optional>
#include <vector>

#include "engine/variable_store.h"
#include "workbench/core/store_snapshot.h"
#include "workbench/core/variable_name_table.h"

namespace tarvolink::workbench {

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Replaces every cell; rows shorter than the column count are padded.
    // A row whose `changed` entry is set shows bold on a highlight (a value
    // changed since the last pause); missing entries are unset.
    void setRows(std::vector<QStringList> rows, std::vector<char> changed = {});
    QString cell(int row, int column) const;
    bool rowChanged(int row) const;

private:
    QStringList headers_;
    std::vector<QStringList> rows_;
    std::vector<char> changed_;
};

// The store slot a grid row shows.
struct GridSlot {
    bool isString = false;
    int slot = -1;
};

class VariableGrids {
public:
    // Builds the four views (owned by their Qt parents once placed).
    VariableGrids();

    QTableView* sgridVariables = nullptr;
    QTableView* sgridUserVariables = nullptr;
    QTableView* sgridUserStrings = nullptr;
    QTableView* sgridSystemStrings = nullptr;

    GridModel* variables() const { return variables_; }
    GridModel* userVariables() const { return userVariables_; }
    GridModel* userStrings() const { return userStrings_; }
    GridModel* systemStrings() const { return systemStrings_; }

    // Shows the store under the names of the last program start. A grid with
    // no named slot shows one empty row. With `since`, rows whose value
    // differs from it are marked.
    void refresh(const engine::VariableStore& store, const VariableNameTable& names,
                 const StoreSnapshot* since = nullptr);

    // The slot a row of one of the four views shows (as of the last refresh);
    // none for the empty row or another view.
    std::optional<GridSlot> slotAt(const QTableView* view, int row) const;
    std::vector<QTableView*> views() const
    {
        return {sgridVariables, sgridUserVariables, sgridUserStrings, sgridSystemStrings};
    }

    QString decimalSeparator = QStringLiteral(".");

private:
    GridModel* variables_;
    GridModel* userVariables_;
    GridModel* userStrings_;
    GridModel* systemStrings_;
    std::vector<int> userNumericSlots_;
    std::vector<int> userStringSlots_;
    std::vector<int> systemStringSlots_;
};

}  // namespace tarvolink::workbench
