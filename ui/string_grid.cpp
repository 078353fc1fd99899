#include "ui/string_grid.h"

#include "ui/grid_view.h"
#include "ui/qt_text.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace ui {
namespace {

constexpr int FixedRole = Qt::UserRole + 1;
// The line drawn after every column and every row, on top of the cell's own width and height.
constexpr int GridLineWidth = 1;

// Draws a cell's text 2 pixels in from its top-left corner, header cells in the face colour,
// all of it within the cell: a long text or one with a tab stops at the cell's edge.
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool fixed = index.data(FixedRole).toBool();
        const bool selected = !fixed && (option.state & QStyle::State_Selected);
        const QPalette& palette = option.palette;
        QColor background = fixed      ? palette.color(QPalette::Button)
                            : selected ? palette.color(QPalette::Highlight)
                                       : palette.color(QPalette::Base);
        painter->save();
        painter->setClipRect(option.rect, Qt::IntersectClip);
        painter->fillRect(option.rect, background);
        painter->setFont(option.font);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : palette.color(QPalette::WindowText));
        const QFontMetrics metrics(option.font);
        painter->drawText(option.rect.topLeft() + QPoint(2, 2 + metrics.ascent()),
                          index.data(Qt::DisplayRole).toString());
        if ((option.state & QStyle::State_HasFocus) && !fixed) {
            painter->setPen(QPen(palette.color(QPalette::HighlightedText), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
};

} // namespace

TStringGrid::TStringGrid(TForm& parent, const ControlLayout& layout)
    : TWinControl(parent, layout, new GridView(layout.FixedRows)), cols_(layout.ColCount),
      rows_(layout.RowCount), fixedRows_(layout.FixedRows), cells_(size_t(cols_ * rows_)),
      table_(static_cast<QTableWidget*>(Widget())) {
    table_->setColumnCount(cols_);
    table_->setRowCount(rows_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setMinimumSectionSize(1);
    // A section holds its cell and the grid line after it.
    table_->horizontalHeader()->setDefaultSectionSize(layout.DefaultColWidth + GridLineWidth);
    table_->verticalHeader()->setDefaultSectionSize(layout.DefaultRowHeight + GridLineWidth);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setShowGrid(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setTabKeyNavigation(false); // Tab moves on to the next control
    table_->setItemDelegate(new CellPainter(table_));
    table_->setFocusPolicy(Qt::StrongFocus);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) {
            auto* item = new QTableWidgetItem;
            const bool fixed = r < fixedRows_;
            item->setData(FixedRole, fixed);
            item->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table_->setItem(r, c, item);
        }
    if (fixedRows_ < rows_)
        table_->setCurrentCell(fixedRows_, 0);
}

const AnsiString& TStringGrid::Cells(int col, int row) const {
    static const AnsiString empty;
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return empty;
    return cells_[size_t(row * cols_ + col)];
}

void TStringGrid::SetCells(int col, int row, const AnsiString& text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return;
    cells_[size_t(row * cols_ + col)] = text;
    // A cell shows at most what fits its width; the bytes are kept whole for writing back.
    constexpr size_t shownBytes = 256;
    table_->item(row, col)->setText(Decode(text.substr(0, shownBytes)));
}

} // namespace ui
