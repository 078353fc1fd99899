#pragma once

#include "ui/win_control.h"

#include <vector>

class QTableWidget;

namespace ui {

// A read-only text grid: columns and rows counted from 0, fixed header rows in the face colour,
// fixed row heights and column widths, grid lines. The user cannot edit a cell, but the cell
// cursor moves and ranges can be selected. Cells hold code page 1250 bytes exactly as given and
// are drawn decoded, so what is read back is byte for byte what was put in.
class TStringGrid : public TWinControl {
public:
    TStringGrid(TForm& parent, const ControlLayout& layout);

    // Cells outside the grid read as empty and ignore writes.
    const AnsiString& Cells(int col, int row) const;
    void SetCells(int col, int row, const AnsiString& text);

private:
    int cols_, rows_, fixedRows_;
    std::vector<AnsiString> cells_;
    QTableWidget* table_;
};

} // namespace ui
