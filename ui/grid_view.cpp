/*
 * Presents the text grid to assistive technology as a table whose fixed rows are column headers.
 * GridAccessible stands for the whole grid and hands out one GridCell per cell, made on first
 * request and kept by child index, while GridView sends focus and selection events that name cells
 * by the same index. Two row numberings meet here: the child index and GridCell count from the top
 * of the grid, the table interface from the first row below the fixed ones. FixedRows() is the
 * offset between them.
 */
#include "ui/grid_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>

#include <functional>
#include <map>

namespace ui {
namespace {

// The cells are the grid's children row by row, the fixed rows' first.
int ChildIndex(const QTableWidget& view, int row, int column) {
    // With 4 columns, row 2 and column 1 give 2 * 4 + 1 = 9; child() turns 9 back into row 9 / 4 =
    // 2 and column 9 % 4 = 1.
    return row * view.columnCount() + column;
}

// One cell of the grid: a column header in a fixed row, a table cell below.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCell(GridView& view, int row, int column) : view_(view), row_(row), column_(column) {}

    bool IsHeader() const { return row_ < view_.FixedRows(); }
    int Index() const { return ChildIndex(view_, row_, column_); }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_.window()->windowHandle(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(&view_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const QTableWidgetItem* item = view_.item(row_, column_);
        return t == QAccessible::Name && item ? item->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QRect cell = view_.visualRect(view_.model()->index(row_, column_));
        return QRect(view_.viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override {
        return IsHeader() ? QAccessible::ColumnHeader : QAccessible::Cell;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !view_.isVisible();
        state.readOnly = true;
        // A header stops here: it never reports itself focusable, selectable, selected or focused,
        // even if the item under it is.
        if (IsHeader())
            return state;
        state.focusable = state.selectable = state.multiSelectable = true;
        state.selected = isSelected();
        state.focused =
            view_.hasFocus() && view_.currentRow() == row_ && view_.currentColumn() == column_;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The pointer leaves as void*, so it must first be cast to the exact base asked for:
        // GridCell's second base sits at another address than its first. Headers answer null and
        // so do not pass for table cells.
        return type == QAccessible::TableCellInterface && !IsHeader()
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override {
        const QTableWidgetItem* item = view_.item(row_, column_);
        return item && item->isSelected();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QList<QAccessibleInterface*> headers;
        QAccessibleInterface* grid = table();
        // One header per fixed row, top to bottom. They come from the table's child(), so a client
        // gets the same registered objects as when it walks the children.
        for (int row = 0; row < view_.FixedRows(); ++row)
            headers.append(grid->child(ChildIndex(view_, row, column_)));
        return headers;
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    // With 2 fixed rows, grid row 5 is table row 3. A header would get a negative row, but
    // interface_cast does not offer it as a table cell.
    int rowIndex() const override { return row_ - view_.FixedRows(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    GridView& view_;
    int row_, column_;
};

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(GridView& view)
        : QAccessibleWidget(&view, QAccessible::Table), view_(view) {}
    // Qt's registry holds the cells and this object only their ids, so they are removed here; left
    // behind, they would refer to a view that may be gone.
    ~GridAccessible() override {
        for (const auto& [index, id] : cells_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return view_.rowCount() * view_.columnCount(); }
    QAccessibleInterface* child(int index) const override {
        // The range check also guards the divisions below: with no columns childCount() is 0 and
        // every index is turned away.
        if (index < 0 || index >= childCount())
            return nullptr;
        // try_emplace reserves the slot with id 0 and tells whether the index is new; only then is
        // a cell made and registered. Later calls return the same object, which indexOfChild
        // relies on when it compares pointers.
        auto [it, added] = cells_.try_emplace(index, 0);
        if (added)
            it->second = QAccessible::registerAccessibleInterface(
                new GridCell(view_, index / view_.columnCount(), index % view_.columnCount()));
        return QAccessible::accessibleInterface(it->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : cells_)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = view_.indexAt(view_.viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(ChildIndex(view_, at.row(), at.column())) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!view_.hasFocus() || view_.currentRow() < 0)
            return nullptr;
        return child(ChildIndex(view_, view_.currentRow(), view_.currentColumn()));
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The table proper: the rows below the fixed ones.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // The check comes before the shift: with 1 fixed row, an unchecked row -1 would become
        // grid row 0 and return a header.
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return nullptr;
        return child(ChildIndex(view_, row + view_.FixedRows(), column));
    }
    int columnCount() const override { return view_.columnCount(); }
    // A grid with fewer rows than fixed ones has an empty table, not a negative count.
    int rowCount() const override { return std::max(0, view_.rowCount() - view_.FixedRows()); }
    QString columnDescription(int column) const override {
        QStringList headers;
        // Fixed rows holding "Size" and "MB" give "Size MB"; a fixed cell without an item is
        // skipped.
        for (int row = 0; row < view_.FixedRows(); ++row)
            if (const QTableWidgetItem* item = view_.item(row, column))
                headers.append(item->text());
        return headers.join(' ');
    }
    QString rowDescription(int) const override { return {}; }

    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row = 0; row < rowCount(); ++row)
            for (int column = 0; column < columnCount(); ++column)
                if (CellSelected(row, column))
                    cells.append(cellAt(row, column));
        return cells;
    }
    bool isRowSelected(int row) const override {
        for (int column = 0; column < columnCount(); ++column)
            if (!CellSelected(row, column))
                return false;
        // A loop over no columns finds nothing unselected, so the count decides: a row without
        // cells is not selected.
        return columnCount() > 0;
    }
    bool isColumnSelected(int column) const override {
        for (int row = 0; row < rowCount(); ++row)
            if (!CellSelected(row, column))
                return false;
        return rowCount() > 0;
    }
    QList<int> selectedRows() const override {
        return Selected(rowCount(), [this](int row) { return isRowSelected(row); });
    }
    QList<int> selectedColumns() const override {
        return Selected(columnCount(), [this](int column) { return isColumnSelected(column); });
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    bool selectRow(int row) override { return Select(row, 0, row, columnCount() - 1, true); }
    bool unselectRow(int row) override { return Select(row, 0, row, columnCount() - 1, false); }
    bool selectColumn(int column) override {
        return Select(0, column, rowCount() - 1, column, true);
    }
    bool unselectColumn(int column) override {
        return Select(0, column, rowCount() - 1, column, false);
    }

    // The grid's size never changes; a cell's new text is told as its new name.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            return;
        // Only cells already made need the news. The event's rows and the cached index both count
        // the fixed rows, so they are compared without a shift, and both ends of the event's
        // ranges are included.
        for (const auto& [index, id] : cells_) {
            const int row = index / view_.columnCount(), column = index % view_.columnCount();
            if (row >= event->firstRow() && row <= event->lastRow() &&
                column >= event->firstColumn() && column <= event->lastColumn()) {
                QAccessibleEvent renamed(QAccessible::accessibleInterface(id),
                                         QAccessible::NameChanged);
                QAccessible::updateAccessibility(&renamed);
            }
        }
    }

private:
    static QList<int> Selected(int count, const std::function<bool(int)>& selected) {
        QList<int> found;
        for (int i = 0; i < count; ++i)
            if (selected(i))
                found.append(i);
        return found;
    }
    bool CellSelected(int row, int column) const {
        const QTableWidgetItem* item = view_.item(row + view_.FixedRows(), column);
        return item && item->isSelected();
    }
    // Selects or deselects a rectangle given in table rows, corners included. With 1 fixed row,
    // selectRow(2) on 4 columns covers model row 3, columns 0 to 3. The bare Select and Deselect
    // flags leave the rest of the selection as it was.
    bool Select(int top, int left, int bottom, int right, bool select) {
        if (top < 0 || left < 0 || bottom >= rowCount() || right >= columnCount())
            return false;
        const QAbstractItemModel* model = view_.model();
        const int fixed = view_.FixedRows();
        view_.selectionModel()->select(
            QItemSelection(model->index(top + fixed, left), model->index(bottom + fixed, right)),
            select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
        return true;
    }

    GridView& view_;
    // Each cell's object by its index among the children, made the first time it is wanted.
    mutable std::map<int, QAccessible::Id> cells_;
};

} // namespace

QAccessibleInterface* GridView::MakeAccessible() {
    return new GridAccessible(*this);
}

// Tells a listening client which cell now has the cursor. The number passed to setChild must come
// from ChildIndex, since GridAccessible::child() decodes it. Nothing is sent when no client
// listens or there is no current cell.
void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive() || !current.isValid())
        return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(ChildIndex(*this, current.row(), current.column()));
    QAccessible::updateAccessibility(&focus);
}

void GridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    // A change that only deselects has an empty list; value(0) then yields an invalid index
    // instead of reading past the end, and no event goes out. Otherwise the event names the first
    // newly selected cell.
    const QModelIndex first = selected.indexes().value(0);
    if (!QAccessible::isActive() || !first.isValid())
        return;
    QAccessibleEvent added(this, QAccessible::SelectionAdd);
    added.setChild(ChildIndex(*this, first.row(), first.column()));
    QAccessible::updateAccessibility(&added);
}

} // namespace ui
