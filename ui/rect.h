#pragma once

namespace ui {

// A control's place in its form's client area. Left and top edges are inside, right and bottom
// edges outside.
struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;

    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool Contains(int x, int y) const {
        return x >= Left && x < Right() && y >= Top && y < Bottom();
    }
    bool operator==(const Rect&) const = default;
};

} // namespace ui
