// What assistive technology reads of the layer's windows, through Qt's own accessibility API:
// the painted controls as children of their window with their roles, names, texts and places,
// the grid as a table headed by its fixed row, the name box named, and a button pressed by
// Enter as by Space. (The events a change raises reach only a client on a real bus:
// tests/e2e/accessibility.py follows them.)
#include "tests/support/fixtures.h"
#include "tests/support/layouts.h"

#include "ui/button.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/string_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <vector>

using namespace ui;
namespace layouts = support::layouts;

namespace {

// What a client asking Qt for the accessible objects of a form's window gets.
class Accessible : public support::AppTest {
protected:
    // A QWidget must not outlive the QApplication, so the form goes before the base fixture tears
    // down.
    void TearDown() override {
        form.reset();
        support::AppTest::TearDown();
    }

    QAccessibleInterface* Window() const {
        return QAccessible::queryAccessibleInterface(form->Widget());
    }
    // Looks a child up in two ways. A name the form knows as a control is matched by position,
    // which relies on the window's accessible children following the order of Controls(). Any
    // other name is compared with the objectName of the children's QObjects. The result is null
    // when neither finds it.
    QAccessibleInterface* Child(const char* name) const {
        QAccessibleInterface* window = Window();
        const TControl* control = form->Find<TControl>(name);
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            // The window may have more children than the form has controls, so the index is
            // checked before it is used on Controls().
            if (control && i < int(form->Controls().size()) &&
                form->Controls()[size_t(i)] == control)
                return child;
            if (!control && child->object() &&
                child->object()->objectName() == QString::fromUtf8(name))
                return child;
        }
        return nullptr;
    }
    std::unique_ptr<TForm> form;
};

// The order of the controls fixes the accessible child indexes: photograph 0, status bar 1,
// magazine 2, target 3. The status caption holds ó as the single byte F3, which the test expects
// back as Unicode.
FormLayout Field() {
    ControlLayout status = layouts::Bar("Status", Align::Top, 29, "Sk\xF3re: 10", -23);
    status.AccessibleRole = AccessibleRole::StatusBar;
    ControlLayout target = layouts::Target("Target", 300, 200);
    target.AccessibleName = "Kovboj";
    target.Visible = false;
    return layouts::WorkAreaWindow(
        "Field", {layouts::Photograph(), status,
                  layouts::Bar("Magazine", Align::Bottom, 29, "I &I && I", -23), target});
}

TEST_F(Accessible, PaintedControlsAreTheWindowsChildrenWithTheirRolesNamesAndPlaces) {
    form = std::make_unique<TForm>(Field(), TForm::Methods{});
    ui::testing::SetClientSize(*form, 800, 600);
    // The hidden target counts too: it stays in the tree and is only marked invisible.
    ASSERT_EQ(Window()->childCount(), 4);

    QAccessibleInterface* status = Child("Status");
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), QString::fromUtf8("Skóre: 10"));
    EXPECT_EQ(status->parent(), Window());
    EXPECT_EQ(Window()->indexOfChild(status), 1);
    // Accessible rectangles are in screen coordinates, so each expected place is the window's
    // origin on the screen plus the control's place in the window. The target at 300, 200 is
    // expected at origin + (300, 200).
    const QPoint origin = form->Widget()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(status->rect(), QRect(origin, QSize(800, 29)));

    // A bar's text is what it paints: the "&" marks are gone, "&&" is one "&".
    QAccessibleInterface* magazine = Child("Magazine");
    EXPECT_EQ(magazine->role(), QAccessible::StaticText);
    ASSERT_NE(magazine->textInterface(), nullptr);
    EXPECT_EQ(magazine->textInterface()->text(0, -1), QString("I I & I"));
    // The caption "I &I && I" has nine characters; the single mark goes and the pair becomes one,
    // which leaves seven.
    EXPECT_EQ(magazine->textInterface()->characterCount(), 7);
    // Offsets count the shown text, not the caption: the second "I" is at 2 here, though it stands
    // at 3 in the caption because of the mark before it.
    const QRect second = magazine->textInterface()->characterRect(2);
    EXPECT_TRUE(magazine->rect().contains(second)) << "a character lies within its bar";
    EXPECT_GT(second.left(), magazine->textInterface()->characterRect(0).right());
    EXPECT_EQ(magazine->textInterface()->offsetAtPoint(second.center()), 2);

    QAccessibleInterface* target = Child("Target");
    EXPECT_EQ(target->role(), QAccessible::Graphic);
    EXPECT_EQ(target->text(QAccessible::Name), QString("Kovboj"));
    EXPECT_EQ(target->rect(), QRect(origin + QPoint(300, 200), QSize(105, 105)));
    EXPECT_TRUE(target->state().invisible);
    EXPECT_EQ(target->textInterface(), nullptr);
    // The point 5, 5 falls in the status bar, which takes the top 29 pixels of the window.
    EXPECT_EQ(Window()->childAt(origin.x() + 5, origin.y() + 5), status);
}

// Grid row 0 becomes the column headers, so accessible row r is grid row r + 1, and the six grid
// rows read as five. The argument order differs as well: SetCells takes the column first, cellAt
// the row. The "-1" set at column 2, row 5 is therefore read at cellAt(4, 2).
TEST_F(Accessible, TheGridIsATableHeadedByItsFixedRow) {
    form = std::make_unique<TForm>(layouts::FramedWindow("Table", {layouts::Grid("Grid")}),
                                   TForm::Methods{});
    auto* grid = form->Find<TStringGrid>("Grid");
    const char* header[] = {"Poradie", "Nick", "Score"};
    for (int c = 0; c < 3; ++c)
        grid->SetCells(c, 0, header[c]);
    grid->SetCells(1, 1, "Eva");
    grid->SetCells(2, 5, "-1");
    grid->SetCells(2, 3, "90");

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid->Widget());
    ASSERT_EQ(table->role(), QAccessible::Table);
    QAccessibleTableInterface* t = table->tableInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rowCount(), 5);
    EXPECT_EQ(t->columnCount(), 3);
    for (int c = 0; c < 3; ++c) {
        QAccessibleTableCellInterface* cell = t->cellAt(0, c)->tableCellInterface();
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->columnHeaderCells().size(), 1);
        EXPECT_EQ(cell->columnHeaderCells()[0]->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(cell->columnHeaderCells()[0]->text(QAccessible::Name), QString(header[c]));
        EXPECT_EQ(t->columnDescription(c), QString(header[c]));
    }
    EXPECT_EQ(t->cellAt(0, 1)->text(QAccessible::Name), QString("Eva"));
    EXPECT_EQ(t->cellAt(4, 2)->text(QAccessible::Name), QString("-1"));
    EXPECT_EQ(t->cellAt(4, 2)->tableCellInterface()->rowIndex(), 4);
    // Row 4 is the last one below the headers, so row 5 is out of range and gives null.
    EXPECT_EQ(t->cellAt(5, 0), nullptr);
    // Child indexes do count the header row, whose cells take 0 to 2. The cell at row 1, column 2
    // is thus child (1 + 1) * 3 + 2 = 8.
    EXPECT_EQ(table->indexOfChild(t->cellAt(1, 2)), 2 * 3 + 2);

    // The cell cursor's cell reads as selected; a new text is read at once.
    static_cast<QTableWidget*>(grid->Widget())->setCurrentCell(3, 2);
    // QTableWidget counts the fixed row, so its current cell 3, 2 is the accessible cell 2, 2, the
    // one holding "90".
    EXPECT_EQ(t->selectedCellCount(), 1);
    // Changed after the cell was selected and its interface could have been read, so a text kept
    // from before would show up as "90".
    grid->SetCells(2, 3, "95");
    EXPECT_EQ(t->selectedCells().value(0)->text(QAccessible::Name), QString("95"));
    EXPECT_TRUE(t->cellAt(2, 2)->tableCellInterface()->isSelected());
}

// An edit box has no caption to be named by, so the name must come from AccessibleName and not
// from the control's own Name, "Edit".
TEST_F(Accessible, TheNameBoxIsNamedByItsLayout) {
    ControlLayout edit{.Kind = ControlKind::Edit,
                       .Name = "Edit",
                       .Width = 121,
                       .Height = 25,
                       .AccessibleName = "Nick"};
    form = std::make_unique<TForm>(layouts::FramedWindow("Table", {edit}), TForm::Methods{});
    QAccessibleInterface* box = Child("Edit");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->role(), QAccessible::EditableText);
    EXPECT_EQ(box->text(QAccessible::Name), QString("Nick"));
}

// Enter and Space press a focused button alike; a disabled one neither.
TEST_F(Accessible, EnterAndSpacePressAFocusedButton) {
    int clicks = 0;
    ControlLayout add{.Kind = ControlKind::Button,
                      .Name = "Add",
                      .Width = 75,
                      .Height = 25,
                      .TabOrder = 0,
                      .Caption = "ADD",
                      .OnClick = "Add"};
    form =
        std::make_unique<TForm>(layouts::FramedWindow("Table", {add}),
                                TForm::Methods{{"Add", NotifyEvent([&](TObject*) { ++clicks; })}});
    auto* button = form->Find<TButton>("Add");
    QWidget* widget = button->Widget();
    // Sends a press and its release straight to the widget, so the test needs no real keyboard
    // focus. The counts are checked after the pair, so a key that clicked on both halves would be
    // caught.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(widget, &up);
    };
    press(Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // The keypad's Enter is a key of its own and carries KeypadModifier, which must not stop the
    // click as Ctrl does below.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 2);
    press(Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 3);
    button->SetEnabled(false);
    press(Qt::Key_Return);
    EXPECT_EQ(clicks, 3);
}

} // namespace
