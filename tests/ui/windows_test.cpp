// How the program's windows stand to each other: the main window owns the others, and showing
// any other window, a box too, puts the main window back over the work area.
#include "app_fixture.h"

#include "ui/form.h"
#include "ui/message_box.h"
#include "ui/testing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace ui;

namespace {

FormLayout FieldLayout() {
    return FormLayout{.Name = "Field",
                      .Caption = "Field",
                      .ClientWidth = 912,
                      .ClientHeight = 442,
                      .BorderStyle = BorderStyle::None,
                      .Align = Align::Client,
                      .Color = clWhite,
                      .Controls = {}};
}

FormLayout TableLayout() {
    return FormLayout{.Name = "Table",
                      .Caption = "Table",
                      .Left = 514,
                      .Top = 187,
                      .Width = 273,
                      .Height = 300,
                      .ClientWidth = 265,
                      .ClientHeight = 273,
                      .Controls = {}};
}

struct Field : TForm {
    Field() : TForm(FieldLayout(), {}) {}
};
struct Table : TForm {
    Table() : TForm(TableLayout(), {}) {}
};

class Windows : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->CreateForm(field);
        app->CreateForm(table);
    }
    // The application ends with the main window going first; the window it owns must not go
    // with it, as its own form still holds it (TearDown would crash).

    static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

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

TEST_F(Windows, ABoxOrAnotherWindowShownPutsTheMainWindowBackOverTheWorkArea) {
    field->Show();
    ASSERT_EQ(field->Widget()->geometry(), WorkArea());

    field->Widget()->setGeometry(10, 20, 300, 200);
    ShowMessage("Skore :0");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(field->Widget()->geometry(), WorkArea());

    field->Widget()->setGeometry(10, 20, 300, 200);
    table->Show();
    EXPECT_EQ(field->Widget()->geometry(), WorkArea());
}

} // namespace
