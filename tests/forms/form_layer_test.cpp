// The form layer on a small window built in the test: loading and its refusals, the binding
// check, the event hold, property clamping, labels painting themselves, and message boxes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "forms/button.h"
#include "forms/colours.h"
#include "forms/control.h"
#include "forms/form_layer.h"
#include "forms/form_window.h"
#include "forms/group_box.h"
#include "forms/label.h"
#include "forms/message_box.h"
#include "qt_test_support.h"

namespace tavrel::forms {
namespace {

// The id the window is registered under for findWindow and the bindings; the refusal test swaps in
// a different window id to check that bindings must name this one.
constexpr WindowId kTestWindow = 0x52010099u;
constexpr ControlId kButton = 0x16010001u;
constexpr ControlId kLabel = 0x16010002u;
constexpr ControlId kGroup = 0x16010003u;

// Bindings take the address of a plain function, so the click count lives at namespace scope;
// SetUp zeroes it so every test starts from no clicks.
int clicks = 0;
void countClick() { ++clicks; }

// Persists across tests, so the exit-routine test clears it before registering its two routines.
std::vector<int> exitOrder;
void firstExitRoutine() { exitOrder.push_back(1); }
void secondExitRoutine() { exitOrder.push_back(2); }

// Starts true so the later EXPECT_FALSE passes only if createdShowsABox really ran and found the
// window hidden.
bool windowShownDuringCreated = true;
// Bound to the window entry's event 0 in CreatedRunsWhileTheWindowIsStillHidden; the modal box
// blocks here, so the visibility read happens after the box is answered but still inside the
// handler.
void createdShowsABox() {
    messageBox("已创建");
    windowShownDuringCreated = findWindow(kTestWindow)->isVisible();
}

// A window of 300 x 200 with a button, and a label inside a group box.
WindowDescription smallWindow() {
    // The window's own record carries kWindowEntryId, not kTestWindow; its block is version 6, and
    // the refusal test raises it to 7 to make it newer than known.
    ControlRecord window;
    window.kind = KindCode::Window;
    window.id = kWindowEntryId;
    window.width = 300;
    window.height = 200;
    window.flags = kVisible;
    window.block = {6,
                    {
                        {FormWindow::kCaption, std::string("Test")},
                        {FormWindow::kBorderStyle, 2},  // fixed frame
                        {FormWindow::kBackgroundColour, colourValue(kButtonFaceMarker)},
                        {FormWindow::kControlButton, 1},
                        {FormWindow::kMinimiseButton, 1},
                        {FormWindow::kEscapeCloses, 1},
                    }};

    ControlRecord button;
    button.kind = KindCode::Button;
    button.name = "按钮";
    button.id = kButton;
    button.left = 10, button.top = 10, button.width = 60, button.height = 24;
    button.flags = kVisible | kTabStop;
    button.block = {1, {{Button::kCaption, std::string("按")}}};

    // The group's face is red so the label test can tell whether the label paints its whole
    // rectangle or lets the group show through.
    ControlRecord group;
    group.kind = KindCode::GroupBox;
    group.name = "分组";
    group.id = kGroup;
    group.left = 100, group.top = 10, group.width = 150, group.height = 100;
    group.flags = kVisible;
    group.children = {kLabel};
    group.block = {1, {{GroupBox::kCaption, std::string("组")}, {GroupBox::kBackgroundColour, colourValue(0x0000FFu)}}};  // red face

    // Label block version 2; the refusal test bumps it to 3.
    ControlRecord label;
    label.kind = KindCode::Label;
    label.name = "标签";
    label.id = kLabel;
    label.parent = kGroup;
    label.left = 6, label.top = 30, label.width = 80, label.height = 24;
    label.flags = kVisible;
    label.block = {2, {{Label::kCaption, std::string("字")}, {Label::kBackgroundColour, colourValue(kButtonFaceMarker)}}};

    WindowDescription description;
    description.id = kTestWindow;
    // Record order matters to the refusal cases, which index records[0] as the window, [1] the
    // button and [2] the label; the label comes before its parent group and still loads.
    description.records = {window, button, label, group};
    // The only binding: the button's click runs countClick.
    description.bindings = {{kTestWindow, kButton, Button::kClicked, &countClick}};
    return description;
}

class FormLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        initialise();
        clicks = 0;
    }
    // Deletes any answerer a test left behind before endProgram tears down the windows.
    void TearDown() override {
        delete answering_;
        endProgram(0);
    }
    // Waits for the window to be exposed so later grabs and synthesised clicks reach a shown,
    // painted window.
    void load() {
        ASSERT_TRUE(loadWindow(smallWindow()));
        window_ = findWindow(kTestWindow);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    // Dereferences findControl unchecked, so it needs a successful load() first.
    QWidget* widgetOf(ControlId id) { return findControl(kTestWindow, id)->widget(); }

    FormWindow* window_ = nullptr;
    QPointer<QTimer> answering_;
};

// Each case spoils one thing in a fresh description; loadWindow must return false, show a box
// whose text begins with the refusal prefix, and leave no window under kTestWindow.
TEST_F(FormLayerTest, RefusesDescriptionsItCannotBuild) {
    struct Case {
        const char* name;
        std::function<void(WindowDescription&)> spoil;
    };
    const std::vector<Case> cases = {
        {"window block newer than known", [](WindowDescription& d) { d.records[0].block.version = 7; }},
        {"label block newer than known", [](WindowDescription& d) { d.records[2].block.version = 3; }},
        {"unknown kind", [](WindowDescription& d) { d.records[1].kind = static_cast<KindCode>(0x00010099u); }},
        {"duplicate id", [](WindowDescription& d) { d.records[2].id = kButton; }},
        {"parent is not a group box", [](WindowDescription& d) { d.records[2].parent = kButton; }},
        {"binding to an unknown control", [](WindowDescription& d) { d.bindings[0].control = 0x16019999u; }},
        {"binding for another window", [](WindowDescription& d) { d.bindings[0].window = 0x52010001u; }},
        {"duplicate binding", [](WindowDescription& d) { d.bindings.push_back(d.bindings[0]); }},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.name);
        WindowDescription description = smallWindow();
        refused.spoil(description);
        QString shown;
        // The refusal box is modal and would block loadWindow, so the answerer is armed before the
        // call.
        answering_ = test_support::answerNextMessageBox([&](QMessageBox& box) {
            shown = box.text();
            box.accept();
        });
        EXPECT_FALSE(loadWindow(description));
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8("无法载入窗口："))) << shown.toStdString();
        EXPECT_EQ(findWindow(kTestWindow), nullptr);
        // Dropped each round so every case arms its own answerer.
        delete answering_;
    }
}

// The record's 300 x 200 is the outer frame; the client size is what remains after the platform's
// frame margins, so it varies by window manager.
TEST_F(FormLayerTest, BuildsControlsInPlaceAndGroupBoxChildrenInsideTheGroup) {
    load();
    // The stored size is the outer one; the client gets what the platform's frame leaves.
    const QMargins frame = window_->windowHandle()->frameMargins();
    EXPECT_EQ(window_->frameGeometry().size(), QSize(300, 200));
    EXPECT_EQ(window_->size(), QSize(300 - frame.left() - frame.right(), 200 - frame.top() - frame.bottom()));
    EXPECT_EQ(window_->windowTitle(), QString("Test"));
    EXPECT_EQ(widgetOf(kButton)->parentWidget(), window_);
    EXPECT_EQ(widgetOf(kButton)->geometry(), QRect(10, 10, 60, 24));
    EXPECT_EQ(widgetOf(kLabel)->parentWidget(), widgetOf(kGroup));
    EXPECT_EQ(widgetOf(kLabel)->geometry(), QRect(6, 30, 80, 24));
}

// A click made while held is dropped, not queued: after release one more click leaves the count at
// 1, not 2.
TEST_F(FormLayerTest, HeldEventsReachNoHandler) {
    load();
    auto* button = static_cast<QPushButton*>(widgetOf(kButton));
    holdEvents();
    button->click();
    EXPECT_EQ(clicks, 0);
    releaseEvents();
    button->click();
    EXPECT_EQ(clicks, 1);
}

// Writes are clamped rather than refused: 40000 reads back as 32627, a negative width or height as
// 0, and a left of -40000 as -32627.
TEST_F(FormLayerTest, PlacesAndSizesAreClampedNotRefused) {
    load();
    struct Case {
        std::int32_t property;
        std::int32_t written;
        std::int32_t read;
    };
    const Case cases[] = {
        {property::kWidth, 40000, 32627}, {property::kWidth, -5, 0},     {property::kHeight, 40000, 32627},
        {property::kHeight, -5, 0},       {property::kLeft, 40000, 32627}, {property::kLeft, -40000, -32627},
        {property::kTop, 32627, 32627},   {property::kTop, 12, 12},
    };
    for (const Case& write : cases) {
        SCOPED_TRACE(::testing::PrintToString(write.property) + " <- " + ::testing::PrintToString(write.written));
        // Width and height are reset to 60 x 24 each round so a clamp from the previous case does
        // not carry into this one.
        writeProperty(kTestWindow, kButton, property::kWidth, 60);
        writeProperty(kTestWindow, kButton, property::kHeight, 24);
        writeProperty(kTestWindow, kButton, write.property, write.written);
        EXPECT_EQ(readNumber(kTestWindow, kButton, write.property), write.read);
        const QRect placed = widgetOf(kButton)->geometry();
        // Indexing by the property id relies on kLeft, kTop, kWidth and kHeight numbering 0 to 3
        // in this order.
        const std::int32_t shown[] = {placed.x(), placed.y(), placed.width(), placed.height()};
        EXPECT_EQ(shown[write.property], write.read);
        // The other dimension stays as it was.
        if (write.property == property::kWidth) {
            EXPECT_EQ(placed.height(), 24);
        }
        if (write.property == property::kHeight) {
            EXPECT_EQ(placed.width(), 60);
        }
    }
}

// The label is 80 x 24, so its corners sit at x 0 and 79, y 0 and 23; each must show the button
// face, not the group's red.
TEST_F(FormLayerTest, LabelFillsItsWholeRectangleOverAnyParent) {
    load();
    // The group box behind the label is red; the label's own background is the button face.
    const QImage grabbed = widgetOf(kLabel)->grab().toImage();
    const QRgb face = buttonFaceColour().rgb();
    for (const QPoint corner : {QPoint(0, 0), QPoint(79, 0), QPoint(0, 23), QPoint(79, 23)}) {
        EXPECT_EQ(grabbed.pixel(corner), face) << corner.x() << "," << corner.y();
    }
}

// The answerer samples visibility while the created handler's box is up; loadWindow only returns
// once the handler has.
TEST_F(FormLayerTest, CreatedRunsWhileTheWindowIsStillHidden) {
    WindowDescription description = smallWindow();
    description.bindings.push_back({kTestWindow, kWindowEntryId, 0, &createdShowsABox});
    bool hiddenWhileBoxShown = false;
    answering_ = test_support::answerNextMessageBox([&](QMessageBox& box) {
        hiddenWhileBoxShown = !findWindow(kTestWindow)->isVisible();
        box.accept();
    });
    ASSERT_TRUE(loadWindow(description));
    EXPECT_TRUE(hiddenWhileBoxShown);
    EXPECT_FALSE(windowShownDuringCreated);
    EXPECT_TRUE(findWindow(kTestWindow)->isVisible());  // shown once the handler has returned
}

// endProgram runs the routines in registration order and closes the window; a second call returns
// 0 again without running them twice.
TEST_F(FormLayerTest, ExitRoutinesRunOnceInRegistrationOrder) {
    exitOrder.clear();
    registerExitRoutine(&firstExitRoutine);
    registerExitRoutine(&secondExitRoutine);
    load();
    EXPECT_EQ(endProgram(0), 0);
    EXPECT_EQ(exitOrder, (std::vector<int>{1, 2}));
    EXPECT_EQ(findWindow(kTestWindow), nullptr);
    EXPECT_EQ(endProgram(0), 0);
    EXPECT_EQ(exitOrder.size(), 2u);
}

// Each pressed button maps to a fixed result, from 0 for OK through 6 for No; with no title the
// caption falls back to the default, and the button count follows the flag set.
TEST_F(FormLayerTest, MessageBoxCaptionsButtonsAndResults) {
    struct Case {
        std::uint32_t flags;
        std::optional<std::string> title;
        const char* press;
        std::int32_t result;
        int buttons;
    };
    const Case cases[] = {
        {kOkOnly, std::nullopt, "确定", 0, 1},
        {kOkCancel, std::string("标题"), "取消", 1, 2},
        {kAbortRetryIgnore, std::nullopt, "中止", 2, 3},
        {kAbortRetryIgnore, std::nullopt, "重试", 3, 3},
        {kAbortRetryIgnore, std::nullopt, "忽略", 4, 3},
        {kYesNo | kIconQuestion, std::nullopt, "是", 5, 2},
        {kYesNoCancel, std::nullopt, "否", 6, 3},
    };
    for (const Case& shown : cases) {
        SCOPED_TRACE(shown.press);
        QString caption;
        int buttons = 0;
        answering_ = test_support::answerNextMessageBox([&](QMessageBox& box) {
            caption = box.windowTitle();
            buttons = static_cast<int>(box.buttons().size());
            test_support::clickButton(box, shown.press);
        });
        EXPECT_EQ(messageBox("文字", shown.flags, shown.title), shown.result);
        EXPECT_EQ(caption, QString::fromStdString(shown.title.value_or("信息：")));
        EXPECT_EQ(buttons, shown.buttons);
        delete answering_;
    }
}

// The click is sent from inside the answerer while the box is showing, and processEvents delivers
// it there, so a count of 0 means the modal box swallowed it.
TEST_F(FormLayerTest, MessageBoxKeepsInputFromEveryWindowWhileShown) {
    load();
    QWidget* button = widgetOf(kButton);
    const QPoint onButton = button->mapTo(window_, button->rect().center());
    bool modal = false;
    answering_ = test_support::answerNextMessageBox([&](QMessageBox& box) {
        modal = box.windowModality() == Qt::ApplicationModal && QApplication::activeModalWidget() == &box;
        // A real click on the window's button while the box is up goes nowhere.
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, onButton);
        QCoreApplication::processEvents();
        // Falls back to the first button should the box have no OK button.
        box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok)->click() : box.buttons().front()->click();
    });
    EXPECT_EQ(messageBox("文字"), 0);
    EXPECT_TRUE(modal);
    EXPECT_EQ(clicks, 0);
    // Once the box is gone the same click goes through.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, onButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tavrel::forms
