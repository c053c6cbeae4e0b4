#include "workbench/variable_grids.h"

#include <QHeaderView>

#include "workbench/core/variable_display.h"

namespace tarvolink::workbench {

GridModel::GridModel(QStringList headers, QObject* parent) : QAbstractTableModel(parent), headers_(std::move(headers))
{}

int GridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cell(index.row(), index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < headers_.size() ? headers_[section] : QVariant{};
    return {};
}

QString GridModel::cell(int row, int column) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || column < 0 ||
        column >= rows_[static_cast<size_t>(row)].size())
        return {};
    return rows_[static_cast<size_t>(row)][column];
}

void GridModel::setRows(std::vector<QStringList> rows)
{
    for (QStringList& row : rows)
        while (row.size() < headers_.size())
            row.append(QString());
    const int before = static_cast<int>(rows_.size());
    const int after = static_cast<int>(rows.size());
    if (after == before) {
        // Only the rows that changed are repainted; between two refreshes of
        // a run most values stay as they were.
        int first = -1;
        int last = -1;
        for (int r = 0; r < after; ++r)
            if (rows_[static_cast<size_t>(r)] != rows[static_cast<size_t>(r)]) {
                if (first < 0)
                    first = r;
                last = r;
            }
        rows_ = std::move(rows);
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, static_cast<int>(headers_.size()) - 1), {Qt::DisplayRole});
        return;
    }
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_.resize(static_cast<size_t>(after));
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_.resize(static_cast<size_t>(after));
        endInsertRows();
    }
    rows_ = std::move(rows);
    if (after > 0)
        emit dataChanged(index(0, 0), index(after - 1, static_cast<int>(headers_.size()) - 1), {Qt::DisplayRole});
}

namespace {

QTableView* makeView(GridModel* model)
{
    auto* view = new QTableView;
    view->setModel(model);
    model->setParent(view);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    return view;
}

QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

VariableGrids::VariableGrids()
    : variables_(new GridModel({"Name", "Value", "Adr", "Note"})),
      userVariables_(new GridModel({"Name", "Value", "Adr"})),
      userStrings_(new GridModel({"Name", "Value", "Adr"})),
      systemStrings_(new GridModel({"Name", "Value", "Adr"}))
{
    sgridVariables = makeView(variables_);
    sgridUserVariables = makeView(userVariables_);
    sgridUserStrings = makeView(userStrings_);
    sgridSystemStrings = makeView(systemStrings_);
    // The longest system name fits its column.
    const int nameWidth = sgridVariables->fontMetrics().horizontalAdvance("SECONDS_SINCE_GPRS_UPDATE") + 16;
    sgridVariables->setColumnWidth(0, nameWidth);
    sgridVariables->setColumnWidth(1, 90);
    sgridVariables->setColumnWidth(2, 40);
    for (QTableView* v : {sgridUserVariables, sgridUserStrings, sgridSystemStrings}) {
        v->setColumnWidth(0, nameWidth);
        v->setColumnWidth(1, 160);
        v->setColumnWidth(2, 40);
    }
    sgridUserStrings->setColumnWidth(1, 400);
    sgridSystemStrings->setColumnWidth(1, 400);
    // Strings show their slot address before their long value.
    sgridUserStrings->horizontalHeader()->moveSection(2, 1);
    sgridSystemStrings->horizontalHeader()->moveSection(2, 1);
    refresh(engine::VariableStore{}, VariableNameTable{});
}

void VariableGrids::refresh(const engine::VariableStore& store, const VariableNameTable& names)
{
    const std::string separator = decimalSeparator.toStdString();

    std::vector<QStringList> system;
    system.reserve(engine::kSystemNumericSlots);
    for (int slot = 0; slot < engine::kSystemNumericSlots; ++slot)
        system.push_back({text(names.numericName(slot)), text(formatValue(store.number(slot), separator)),
                          text(slotAddress(slot)), text(systemVariableNote(slot, store))});
    variables_->setRows(std::move(system));

    const auto numericRows = [&](const std::vector<int>& slotList) {
        std::vector<QStringList> rows;
        rows.reserve(slotList.size() + 1);
        for (const int slot : slotList)
            rows.push_back({text(names.numericName(slot)), text(formatValue(store.number(slot), separator)),
                            text(slotAddress(slot))});
        if (rows.empty())
            rows.emplace_back();
        return rows;
    };
    const auto stringRows = [&](const std::vector<int>& slotList) {
        std::vector<QStringList> rows;
        rows.reserve(slotList.size() + 1);
        for (const int slot : slotList)
            rows.push_back({text(names.stringName(slot)), text(store.string(slot)), text(slotAddress(slot))});
        if (rows.empty())
            rows.emplace_back();
        return rows;
    };
    userVariables_->setRows(numericRows(namedUserNumericSlots(names)));
    userStrings_->setRows(stringRows(namedUserStringSlots(names)));
    systemStrings_->setRows(stringRows(namedSystemStringSlots(names)));
}

}  // namespace tarvolink::workbench
