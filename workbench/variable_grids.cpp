#include "workbench/variable_grids.h"

#include <QHeaderView>

#include <algorithm>
#include <initializer_list>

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
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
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
    // Widths in the grids' font, never narrower than the header's text: the
    // longest system name fits its column, values get room for about ten
    // digits (strings for a long text), "Adr" for two hex digits. All four
    // grids keep the model's column order: Name, Value, Adr (, Note).
    const QFontMetrics metrics = sgridVariables->fontMetrics();
    const int nameWidth = metrics.horizontalAdvance("SECONDS_SINCE_GPRS_UPDATE") + 16;
    const int valueWidth = metrics.horizontalAdvance("-0000000.000") + 16;
    const int stringWidth = metrics.horizontalAdvance(QString(48, 'x')) + 16;
    const int addressWidth = metrics.horizontalAdvance("FF") + 16;
    const auto widths = [](QTableView* v, std::initializer_list<int> columns) {
        int column = 0;
        for (const int width : columns) {
            v->setColumnWidth(column, std::max(width, v->horizontalHeader()->sectionSizeHint(column)));
            ++column;
        }
    };
    widths(sgridVariables, {nameWidth, valueWidth, addressWidth});
    widths(sgridUserVariables, {nameWidth, valueWidth, addressWidth});
    widths(sgridUserStrings, {nameWidth, stringWidth, addressWidth});
    widths(sgridSystemStrings, {nameWidth, stringWidth, addressWidth});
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
