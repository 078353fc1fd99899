#pragma once

#include "ui/accessible.h"

#include <QTableWidget>

namespace ui {

// The text grid's Qt table. Its fixed rows are ordinary rows of Qt's model, painted in the face
// colour; to assistive technology they are the table's column headers, and the rows below them
// its rows, as a reader of the grid sees it.
class GridView : public QTableWidget, public AccessibleWidget {
public:
    explicit GridView(int fixedRows) : fixedRows_(fixedRows) { DropEarlyAccessible(*this); }

    int FixedRows() const { return fixedRows_; }

    QAccessibleInterface* MakeAccessible() override;

protected:
    // The cell cursor and the selection told to a listening client by the cells' own objects:
    // Qt's table would count its hidden header sections among them.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    int fixedRows_;
};

} // namespace ui
