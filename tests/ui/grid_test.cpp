// The text grid as the high-score window draws it: where its lines fall, and each cell's text
// kept inside its cell.
#include "tests/support/fixtures.h"
#include "tests/support/layouts.h"

#include "ui/form.h"
#include "ui/string_grid.h"

#include <QImage>
#include <QTableWidget>

#include <memory>
#include <vector>

using namespace ui;

namespace {

// The high-score table's grid: three columns of 64 and six rows of 24, one fixed row.
FormLayout GridLayout() {
    return support::layouts::FramedWindow("Table", {support::layouts::Grid("Grid")});
}

class Grid : public support::AppTest {
protected:
    void SetUp() override {
        support::AppTest::SetUp();
        form = std::make_unique<TForm>(GridLayout(), TForm::Methods{});
        grid = form->Find<TStringGrid>("Grid");
    }
    void TearDown() override {
        form.reset();
        support::AppTest::TearDown();
    }

    // The cells' area as it is drawn now, cell (0, 0) at its top-left corner.
    QImage Cells() const {
        auto* table = static_cast<QTableWidget*>(grid->Widget());
        return table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRgb Base() const { return grid->Widget()->palette().color(QPalette::Base).rgb(); }
    QRgb Face() const { return grid->Widget()->palette().color(QPalette::Button).rgb(); }

    // Along a line of pixels, where something other than a cell's plain background shows.
    std::vector<int> Marks(const QImage& image, bool down, int at) const {
        std::vector<int> found;
        const int length = down ? image.height() : image.width();
        for (int i = 0; i < length; ++i) {
            const QRgb p = down ? image.pixel(at, i) : image.pixel(i, at);
            if (p != Base() && p != Face())
                found.push_back(i);
        }
        return found;
    }

    // Whether a rectangle of the picture holds a pixel darker than the grid lines: text.
    static bool HasText(const QImage& image, QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    return true;
        return false;
    }

    std::unique_ptr<TForm> form;
    TStringGrid* grid = nullptr;
};

TEST_F(Grid, DrawsItsOnePixelLinesAfterEachCellOfTheLayoutsSize) {
    grid->SetCells(0, 0, "Poradie");
    const QImage cells = Cells();
    ASSERT_GE(cells.width(), 3 * 65);
    ASSERT_GE(cells.height(), 6 * 25);

    // Down through column 1, clear of its text: five row lines under the header and each row.
    EXPECT_EQ(Marks(cells, true, 65 + 40), (std::vector<int>{24, 49, 74, 99, 124, 149}));
    // Across row 2: the lines after each of the three columns.
    EXPECT_EQ(Marks(cells, false, 2 * 25 + 12), (std::vector<int>{64, 129, 194}));
}

TEST_F(Grid, KeepsEachCellsTextInsideTheCell) {
    grid->SetCells(1, 2, "Jo\tWWWWWWWWWWWWWWWWWWWWWWWW"); // a hand-edited name with a tab
    grid->SetCells(2, 3, "8888888888888888888888");       // a long score in the last column
    const QImage cells = Cells();

    EXPECT_TRUE(HasText(cells, QRect(65, 50, 64, 24)));   // the name shows in its cell...
    EXPECT_FALSE(HasText(cells, QRect(130, 50, 64, 24))); // ...and not in the score's beside it
    EXPECT_TRUE(HasText(cells, QRect(130, 75, 64, 24)));
    EXPECT_FALSE(HasText(cells, QRect(195, 75, cells.width() - 195, 24))); // nor past the grid
}

} // namespace
