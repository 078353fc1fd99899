// How the program's windows stand to each other: the main window owns the others, and showing
// any other window, a box too, puts the main window back over the work area.
#include "tests/support/fixtures.h"
#include "tests/support/layouts.h"

#include "ui/form.h"
#include "ui/form_windows.h"
#include "ui/message_box.h"
#include "ui/testing/testing.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace ui;
using namespace support::layouts;

namespace {

FormLayout FieldLayout() {
    return WorkAreaWindow("Field", {});
}

FormLayout TableLayout() {
    return FramedWindow("Table", {});
}

struct Field : TForm {
    Field() : TForm(FieldLayout(), {}) {}
};
struct Table : TForm {
    Table() : TForm(TableLayout(), {}) {}
};

class Windows : public support::AppTest {
protected:
    void SetUp() override {
        support::AppTest::SetUp();
        app->CreateForm(field);
        app->CreateForm(table);
    }
    // The application ends with the main window going first; the window it owns must not go
    // with it, as its own form still holds it (TearDown would crash).

    static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window manager takes the main window out of full screen and puts it elsewhere, as
    // the window system tells it: through the window.
    void Displace() {
        QWindow* window = field->Widget()->windowHandle();
        ASSERT_NE(window, nullptr);
        window->setWindowStates(Qt::WindowNoState);
        window->setGeometry(10, 20, 300, 200);
        ui::testing::ProcessEvents();
        ASSERT_EQ(field->Widget()->geometry(), QRect(10, 20, 300, 200));
    }

    Field* field = nullptr;
    Table* table = nullptr;
};

TEST_F(Windows, TheMainWindowOwnsTheOthers) {
    field->Show();
    table->Show();

    QWidget* owned = table->Widget();
    EXPECT_TRUE(owned->isWindow());
    EXPECT_EQ(owned->parentWidget(), field->Widget());
    ASSERT_NE(owned->windowHandle(), nullptr);
    EXPECT_EQ(owned->windowHandle()->transientParent(), field->Widget()->windowHandle());
    EXPECT_EQ(field->Widget()->parentWidget(), nullptr);
    // Owned, not held inside: it keeps its own place, and the main window its own.
    EXPECT_EQ(table->BoundsRect().Left, 514);
    EXPECT_EQ(table->BoundsRect().Top, 187);
    EXPECT_TRUE(field->Visible());
    EXPECT_TRUE(table->Visible());
}

// Here the work area is the whole screen, so the main window is asked for as a full-screen one,
// and must still be one once placed: a geometry asked for after the state would take it back.
TEST_F(Windows, ABoxOrAnotherWindowShownPutsTheMainWindowBackOverTheWorkArea) {
    ASSERT_EQ(WorkArea(), QGuiApplication::primaryScreen()->geometry());
    field->Show();
    ASSERT_EQ(field->Widget()->geometry(), WorkArea());
    EXPECT_TRUE(field->Widget()->isFullScreen());

    Displace();
    ShowMessage("Skore :0");
    ui::testing::ProcessEvents();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(field->Widget()->geometry(), WorkArea());
    EXPECT_TRUE(field->Widget()->isFullScreen());

    Displace();
    table->Show();
    ui::testing::ProcessEvents();
    EXPECT_EQ(field->Widget()->geometry(), WorkArea());
    EXPECT_TRUE(field->Widget()->isFullScreen());
}

// A window manager keeps a box above the window it belongs to (i3 shows one over a full-screen
// window only then): before any window is on screen a box belongs to none.
TEST_F(Windows, ABoxBelongsToTheActiveWindowElseTheMainWindowElseToNone) {
    EXPECT_EQ(BoxOwner(), nullptr);
    field->Show();
    table->Show();
    ui::testing::ProcessEvents();
    QWidget* active = QApplication::activeWindow();
    if (active != table->Widget())
        GTEST_SKIP() << "this platform activated no window on showing it";
    EXPECT_EQ(BoxOwner(), table->Widget());
    table->Hide();
    field->Widget()->activateWindow();
    ui::testing::ProcessEvents();
    EXPECT_EQ(BoxOwner(), field->Widget());
    ui::testing::DeactivateWindows();
    EXPECT_EQ(BoxOwner(), field->Widget());
}

TEST_F(Windows, ARealBoxIsTransientForTheWindowItBelongsTo) {
    field->Show();
    ui::testing::SetBoxAnswerer({}); // the real box, closed from inside its own loop
    QWindow* owner = nullptr;
    bool opened = false;
    ui::testing::RunSoon([&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            opened = true;
            owner = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            static_cast<QDialog*>(box)->accept();
        }
    });
    ShowMessage("Skore :0");
    ASSERT_TRUE(opened);
    EXPECT_EQ(owner, field->Widget()->windowHandle());
}

} // namespace
