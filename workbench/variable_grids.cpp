/*
 * Fills four read-only table views from a variable store. Each refresh builds Latin-1 text rows
 * per grid: name, formatted value and slot address, plus a note for system variables. Each row set
 * goes to GridModel::setRows, which keeps rows_ and changed_ the same length and signals the view.
 * data() serves the text for display and tooltip roles, and a bold, yellow look for flagged rows.
 * refresh also keeps the slot list behind each non-system grid, so slotAt can map a row back to
 * its store slot until the next refresh.
 */
#include "workbench/variable_grids.h"

#include <QColor>
#include <QFont>
#include <QHeaderView>

#include <algorithm>
#include <initializer_list>

#include "workbench/core/variable_display.h"

namespace tarvolink::workbench {

GridModel::GridModel(QStringList headers, QObject* parent) : QAbstractTableModel(parent), headers_(std::move(headers))
{}

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, so no cell has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    // Only rows flagged in changed_ get styling; an empty QVariant leaves the view's default font
    // and background.
    if (role == Qt::FontRole || role == Qt::BackgroundRole) {
        if (!rowChanged(index.row()))
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(255, 236, 150);
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // The tooltip repeats the cell text, so a value cut off by a narrow column can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cell(index.row(), index.column());
}

bool GridModel::rowChanged(int row) const
{
    // Out-of-range rows read as unchanged rather than indexing past changed_.
    return row >= 0 && static_cast<size_t>(row) < changed_.size() && changed_[static_cast<size_t>(row)] != 0;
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
    // Any out-of-range row or column yields an empty string.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size() || column < 0 ||
        column >= rows_[static_cast<size_t>(row)].size())
        return {};
    return rows_[static_cast<size_t>(row)][column];
}

void GridModel::setRows(std::vector<QStringList> rows, std::vector<char> changed)
{
    // Pads each row to one cell per header; the empty placeholder row from refresh becomes three
    // empty cells.
    for (QStringList& row : rows)
        while (row.size() < headers_.size())
            row.append(QString());
    // Missing flags become 0, so an empty vector from an unmarked refresh clears every highlight;
    // extra flags are dropped.
    changed.resize(rows.size(), 0);
    const int before = static_cast<int>(rows_.size());
    const int after = static_cast<int>(rows.size());
    // With the same count, one dataChanged covers the first to last differing row; rows 3 and 7
    // differing repaint rows 3 to 7 in every column.
    if (after == before) {
        // Only the rows that changed are repainted; between two refreshes of
        // a run most values stay as they were.
        int first = -1;
        int last = -1;
        for (int r = 0; r < after; ++r) {
            const auto i = static_cast<size_t>(r);
            // rowChanged still reads the old changed_ here, so a row whose text stayed but whose
            // highlight flips is repainted; this must run before changed_ is replaced.
            if (rows_[i] != rows[i] || rowChanged(r) != (changed[i] != 0)) {
                if (first < 0)
                    first = r;
                last = r;
            }
        }
        rows_ = std::move(rows);
        changed_ = std::move(changed);
        if (first >= 0)
            emit dataChanged(index(first, 0), index(last, static_cast<int>(headers_.size()) - 1));
        return;
    }
    changed_ = std::move(changed);
    // The row count changed, so the surplus rows are announced as removed or inserted. rows_ is
    // resized in between so the view's count matches at each end call; going from 5 rows to 3
    // removes rows 3 and 4.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        rows_.resize(static_cast<size_t>(after));
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        rows_.resize(static_cast<size_t>(after));
        endInsertRows();
    }
    // The kept rows may hold new text as well, hence one dataChanged over all rows after the
    // structural change.
    rows_ = std::move(rows);
    // With no rows, index(-1, …) would be invalid, so no signal is sent.
    if (after > 0)
        emit dataChanged(index(0, 0), index(after - 1, static_cast<int>(headers_.size()) - 1));
}

namespace {

QTableView* makeView(GridModel* model)
{
    auto* view = new QTableView;
    view->setModel(model);
    // The view takes ownership of the model, so both go away together once the view gets a parent
    // and is deleted.
    model->setParent(view);
    view->verticalHeader()->setVisible(false);
    // The row height is the font's line height plus a little padding, set once from the view's
    // font.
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
    // The explicit length converts the whole view, even without a terminating zero.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// The models start without a parent; makeView hands each one to its view.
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
    // Each listed column gets at least the header's own size hint. Columns past the list, such as
    // Note, keep their default width, and the last column stretches.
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
    // The initial refresh with an empty store and names gives every non-system grid its single
    // placeholder row.
    refresh(engine::VariableStore{}, VariableNameTable{});
}

void VariableGrids::refresh(const engine::VariableStore& store, const VariableNameTable& names,
                            const StoreSnapshot* since)
{
    const std::string separator = decimalSeparator.toStdString();
    // Marking happens only when a snapshot is given and has been taken. Otherwise the change
    // vectors stay empty and setRows clears all highlights.
    const bool marking = since && since->taken();

    std::vector<QStringList> system;
    std::vector<char> systemChanged;
    system.reserve(engine::kSystemNumericSlots);
    // Row index equals slot number in this grid, which slotAt relies on.
    for (int slot = 0; slot < engine::kSystemNumericSlots; ++slot) {
        system.push_back({text(names.numericName(slot)), text(formatValue(store.number(slot), separator)),
                          text(slotAddress(slot)), text(systemVariableNote(slot, store))});
        if (marking)
            systemChanged.push_back(since->numberChanged(slot, store) ? 1 : 0);
    }
    variables_->setRows(std::move(system), std::move(systemChanged));

    const auto numericRows = [&](const std::vector<int>& slotList, GridModel* model) {
        std::vector<QStringList> rows;
        std::vector<char> changed;
        // The extra reserved entry is for the possible placeholder row.
        rows.reserve(slotList.size() + 1);
        for (const int slot : slotList) {
            rows.push_back({text(names.numericName(slot)), text(formatValue(store.number(slot), separator)),
                            text(slotAddress(slot))});
            if (marking)
                changed.push_back(since->numberChanged(slot, store) ? 1 : 0);
        }
        // The placeholder has no slot in slotList, so slotAt returns none for it.
        if (rows.empty())
            rows.emplace_back();
        model->setRows(std::move(rows), std::move(changed));
    };
    const auto stringRows = [&](const std::vector<int>& slotList, GridModel* model) {
        std::vector<QStringList> rows;
        std::vector<char> changed;
        rows.reserve(slotList.size() + 1);
        for (const int slot : slotList) {
            rows.push_back({text(names.stringName(slot)), text(store.string(slot)), text(slotAddress(slot))});
            if (marking)
                changed.push_back(since->stringChanged(slot, store) ? 1 : 0);
        }
        if (rows.empty())
            rows.emplace_back();
        model->setRows(std::move(rows), std::move(changed));
    };
    // The lists are saved so slotAt maps rows exactly as this refresh laid them out.
    userNumericSlots_ = namedUserNumericSlots(names);
    userStringSlots_ = namedUserStringSlots(names);
    systemStringSlots_ = namedSystemStringSlots(names);
    numericRows(userNumericSlots_, userVariables_);
    stringRows(userStringSlots_, userStrings_);
    stringRows(systemStringSlots_, systemStrings_);
}

std::optional<GridSlot> VariableGrids::slotAt(const QTableView* view, int row) const
{
    const auto at = [row](const std::vector<int>& list, bool isString) -> std::optional<GridSlot> {
        if (row < 0 || static_cast<size_t>(row) >= list.size())
            return std::nullopt;
        return GridSlot{isString, list[static_cast<size_t>(row)]};
    };
    // System variables need no list: the row is the slot if it lies below kSystemNumericSlots.
    if (view == sgridVariables) {
        if (row < 0 || row >= engine::kSystemNumericSlots)
            return std::nullopt;
        return GridSlot{false, row};
    }
    if (view == sgridUserVariables)
        return at(userNumericSlots_, false);
    if (view == sgridUserStrings)
        return at(userStringSlots_, true);
    if (view == sgridSystemStrings)
        return at(systemStringSlots_, true);
    // A view that is not one of the four maps to no slot.
    return std::nullopt;
}

}  // namespace tarvolink::workbench
