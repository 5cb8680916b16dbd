/*
 * Builds the main window's description: one ControlRecord for the window, one for each control,
 * and the event bindings from mainWindowBindings. Every record comes from record(), which copies a
 * Place (the parent id and a rectangle), the visibility flags, a version number and a list of
 * settings into it. The label, button, editBox and groupBox helpers wrap record() with the
 * settings every control of their kind shares, so a call only gives what differs: caption,
 * colours, word wrap, pointer or children. A control inside a group box names that box as its
 * parent in its Place, and the box's record lists the same controls again as its children.
 */
#include "app/window_description.h"

#include <string>
#include <utility>
#include <vector>

#include "app/bindings.h"
#include "app/window_icon.h"
#include "controls/draw_panel.h"
#include "controls/pic_box.h"
#include "forms/button.h"
#include "forms/colours.h"
#include "forms/combo_box.h"
#include "forms/common_dlg.h"
#include "forms/drop_target.h"
#include "forms/edit_box.h"
#include "forms/form_window.h"
#include "forms/group_box.h"
#include "forms/label.h"
#include "forms/slider_bar.h"

namespace tavrel {
namespace {

using forms::Button;
using forms::Bytes;
using forms::colourValue;
using forms::ComboBox;
using forms::CommonDlg;
using forms::ControlId;
using forms::ControlRecord;
using forms::DropTarget;
using forms::EditBox;
using forms::FormWindow;
using forms::GroupBox;
using forms::KindCode;
using forms::Label;
using forms::Setting;
using forms::SliderBar;
using forms::TextList;

// Used only as the mouse pointer of the credit label 标签_网站; every other label keeps the default of
// 0.
constexpr std::int32_t kHandCursor = 32649;
// Labels, group boxes, the picture box, the drop target, the dialog and the window are only made
// visible.
constexpr std::uint32_t kShown = forms::kVisible;
// Buttons, edit boxes, the combo box and the slider also take a tab stop, so they are the ones the
// keyboard can reach.
constexpr std::uint32_t kShownTabStop = forms::kVisible | forms::kTabStop;

// A control's parent and rectangle, passed as one value and copied field by field into the record.
struct Place {
    ControlId parent;  // 0 = the window
    std::int32_t left, top, width, height;
};

// Fills every common field of a record. The version sits beside the settings in the record's
// block, and each kind passes its own number: 6 for the window, 2 for labels, edit boxes and the
// picture box, 3 for the combo box, and 1 for the rest.
ControlRecord record(KindCode kind, const char* name, ControlId id, Place place, std::uint32_t flags,
                     std::uint32_t version, std::vector<Setting> settings) {
    ControlRecord made;
    made.kind = kind;
    made.name = name;
    made.id = id;
    made.parent = place.parent;
    made.left = place.left;
    made.top = place.top;
    made.width = place.width;
    made.height = place.height;
    made.flags = flags;
    made.block.version = version;
    made.block.settings = std::move(settings);
    return made;
}

// The window's own record, with an empty name and the entry id rather than a control id; it is the
// first record in the description.
ControlRecord mainWindow() {
    return record(KindCode::Window, "", forms::kWindowEntryId, {0, 50, 50, 666, 464}, kShown, 6,
                  {
                      {FormWindow::kCaption, std::string("Tavrel")},
                      {FormWindow::kBorderStyle, 2},  // fixed frame
                      {FormWindow::kBackgroundColour, colourValue(forms::kButtonFaceMarker)},
                      {FormWindow::kControlButton, 1},  // system menu and close button
                      {FormWindow::kMaximiseButton, 0},
                      {FormWindow::kMinimiseButton, 1},
                      {FormWindow::kStartPosition, 1},  // centred on the screen
                      {FormWindow::kIcon, windowIconBytes()},  // a 64 x 64 ICO file
                      {FormWindow::kEscapeCloses, 1},
                      {FormWindow::kAlwaysOnTop, 0},
                      {FormWindow::kClassName, std::string("Tavrel")},
                  });
}

// Every label has no border, left-aligned text centred vertically and the button-face background.
// Only the caption, text colour, word wrap and mouse pointer change from one label to the next.
ControlRecord label(const char* name, ControlId id, Place place, const char* caption, std::uint32_t textColour = 0,
                    bool wordWrap = false, std::int32_t mousePointer = 0) {
    ControlRecord made = record(KindCode::Label, name, id, place, kShown, 2,
                                {
                                    {Label::kCaption, std::string(caption)},
                                    {Label::kBorderStyle, 0},  // none
                                    {Label::kGradientFrameWidth, 8},
                                    {Label::kTextColour, colourValue(textColour)},
                                    {Label::kBackgroundColour, colourValue(forms::kButtonFaceMarker)},
                                    {Label::kHorizontalAlignment, 0},  // left
                                    {Label::kWordWrap, wordWrap ? 1 : 0},
                                    {Label::kVerticalAlignment, 1},  // centred
                                });
    // The pointer is a field of the record itself, not one of the settings, so it is set after
    // record() returns.
    made.mousePointer = mousePointer;
    return made;
}

// Buttons carry no picture, only a caption.
ControlRecord button(const char* name, ControlId id, Place place, const char* caption) {
    return record(KindCode::Button, name, id, place, kShownTabStop, 1,
                  {
                      {Button::kPicture, Bytes{}},  // none
                      {Button::kCaption, std::string(caption)},
                  });
}

// The three edit boxes (编辑框1, 自定义_图片宽, 自定义_图片高) all start empty, with centred integer input and no
// length limit.
ControlRecord editBox(const char* name, ControlId id, Place place) {
    return record(KindCode::EditBox, name, id, place, kShownTabStop, 2,
                  {
                      {EditBox::kContent, std::string()},  // empty
                      {EditBox::kBorderStyle, 3},  // thin sunken edge
                      {EditBox::kTextColour, colourValue(0x000000u)},
                      {EditBox::kBackgroundColour, colourValue(0xFFFFFFu)},
                      {EditBox::kMaximumLength, 0},  // no limit
                      {EditBox::kAlignment, 1},  // centred
                      {EditBox::kInputMode, 3},  // integer text
                  });
}

// The children list gives the group box the controls whose Place names it as their parent.
ControlRecord groupBox(const char* name, ControlId id, Place place, const char* caption,
                       std::vector<ControlId> children) {
    ControlRecord made = record(KindCode::GroupBox, name, id, place, kShown, 1,
                                {
                                    {GroupBox::kCaption, std::string(caption)},
                                    {GroupBox::kCaptionAlignment, 0},  // left
                                    {GroupBox::kTextColour, colourValue(0x000000u)},
                                    {GroupBox::kBackgroundColour, colourValue(forms::kButtonFaceMarker)},
                                });
    // Moved in after record() returns, since record() has no parameter for children.
    made.children = std::move(children);
    return made;
}

// Item numbers travel as one little-endian u32 each.
Bytes itemNumbers(std::initializer_list<std::uint32_t> numbers) {
    // Each number becomes four bytes, lowest byte first. For example, {1, 2} packs to the eight
    // bytes 01 00 00 00 02 00 00 00.
    Bytes packed;
    for (std::uint32_t number : numbers) {
        // A shift of 0, 8, 16 and 24 in turn brings each byte down, and the cast keeps only its
        // low eight bits.
        for (int shift = 0; shift < 32; shift += 8) packed.push_back(static_cast<std::uint8_t>(number >> shift));
    }
    return packed;
}

}  // namespace

// Builds a fresh description on each call from the helpers above. It is what the benches pass to
// forms::loadWindow to make the real window offscreen.
forms::WindowDescription mainWindowDescription() {
    using namespace ids;
    forms::WindowDescription description;
    description.id = kMainWindowId;
    // The window's record comes first. The controls follow in no parent-first order: 标签3 comes
    // after its group box 分组框1, while 分组框2's controls come before it.
    description.records = {
        mainWindow(),
        record(KindCode::PicBox, "图片框1", 图片框1, {0, 242, 10, 416, 422}, kShown, 2,
               {
                   {PicBox::kBorderStyle, 3},  // thin sunken edge
                   {PicBox::kBackgroundColour, colourValue(0x0080E000u)},  // green
                   {PicBox::kPicture, Bytes{}},  // none
                   {PicBox::kDisplayMode, 2},  // fitted and centred
                   {PicBox::kPlayAnimation, 1},
               }),
        button("按钮_保存", 按钮_保存, {分组框1, 160, 158, 57, 32}, "保存"),
        record(KindCode::ComboBox, "组合框1", 组合框1, {分组框2, 77, 100, 72, 20}, kShownTabStop, 3,
               {
                   {ComboBox::kType, 2},  // drop-down list
                   {ComboBox::kSorted, 1},
                   {ComboBox::kTextColour, colourValue(0x000000u)},
                   {ComboBox::kBackgroundColour, colourValue(0xFFFFFFu)},
                   {ComboBox::kSelection, 0},  // the first item
                   {ComboBox::kItems, TextList{"  1 寸", "  2 寸", "  3 寸", "  5 寸"}},
                   {ComboBox::kItemNumbers, itemNumbers({1, 2, 3, 4, 5})},  // the fifth has no item
               }),
        label("标签10", 标签10, {分组框2, 6, 100, 66, 24}, "证件照尺寸："),
        label("原图片尺寸_标签", 原图片尺寸_标签, {0, 16, 113, 208, 24}, "图片原尺寸：0"),
        record(KindCode::DropTarget, "拖放对象1", 拖放对象1, {0, 168, 227, 26, 26}, kShown, 1,
               {
                   {DropTarget::kAcceptText, 1},
                   {DropTarget::kAcceptHtml, 0},
                   {DropTarget::kAcceptUrl, 0},
                   {DropTarget::kAcceptFiles, 1},
               }),
        button("预览", 预览, {分组框2, 162, 58, 56, 25}, "预览"),
        editBox("自定义_图片高", 自定义_图片高, {分组框2, 77, 60, 72, 23}),
        label("标签9", 标签9, {分组框2, 6, 60, 56, 24}, "图片高度："),
        label("标签_网站", 标签_网站, {0, 10, 420, 112, 12}, "Quessel： Dorn", 0x000060C0u, false, kHandCursor),
        label("标签7", 标签7, {分组框2, 6, 138, 146, 12}, "大小木有限制自己定吧...", 0x000000FFu),
        record(KindCode::CommonDlg, "通用对话框1", 通用对话框1, {0, 200, 226, 26, 26}, kShown, 1,
               {
                   {CommonDlg::kDialogType, 1},  // save
                   {CommonDlg::kTitle, std::string()},  // empty: the system's
                   {CommonDlg::kFileName, std::string("图片文件")},
                   {CommonDlg::kFilter, std::string("JPG格式（*.jpg）|*.jpg|png格式（*.png）|*.png|")},
                   {CommonDlg::kInitialFilter, 0},  // the first pair
                   {CommonDlg::kInitialDirectory, std::string()},
                   {CommonDlg::kDefaultExtension, std::string(".jpg")},
                   {CommonDlg::kFileMustExist, 1},
                   {CommonDlg::kOverwritePrompt, 1},
               }),
        label("提示_标签", 提示_标签, {0, 8, 400, 240, 12}, "", 0x000000FFu),
        button("保存_按钮2", 保存_按钮2, {分组框2, 162, 95, 56, 25}, "保存"),
        editBox("自定义_图片宽", 自定义_图片宽, {分组框2, 77, 20, 72, 23}),
        label("标签5", 标签5, {分组框2, 6, 20, 56, 24}, "图片宽度："),
        groupBox("分组框2", 分组框2, {0, 8, 232, 224, 160}, "自定图片宽高",
                 {组合框1, 标签10, 预览, 自定义_图片高, 标签9, 标签7, 保存_按钮2, 自定义_图片宽, 标签5}),
        label("标签4", 标签4, {分组框1, 6, 133, 210, 24}, "当前图片大小：0"),
        button("按钮_确定", 按钮_确定, {分组框1, 161, 69, 56, 32}, "确定"),
        editBox("编辑框1", 编辑框1, {分组框1, 83, 72, 72, 25}),
        label("标签2", 标签2, {分组框1, 6, 72, 80, 24}, "自定义大小："),
        record(KindCode::SliderBar, "滑块_图片大小", 滑块_图片大小, {分组框1, 37, 25, 181, 32}, kShownTabStop, 1,
               {
                   {SliderBar::kBorderStyle, 3},  // thin sunken edge
                   {SliderBar::kVertical, 0},  // horizontal
                   {SliderBar::kTickMarks, 2},  // below the track
                   {SliderBar::kTickFrequency, 30},
                   {SliderBar::kPageSize, 10},
                   {SliderBar::kLineSize, 10},
                   {SliderBar::kMinimum, 10},
                   {SliderBar::kMaximum, 420},
                   {SliderBar::kPosition, 0},  // as stored: the thumb still starts at the minimum
               }),
        label("标签1", 标签1, {分组框1, 6, 27, 32, 24}, "尺寸："),
        groupBox("分组框1", 分组框1, {0, 8, 9, 224, 203}, "图片矩形缩放",
                 {标签3, 按钮_保存, 标签4, 按钮_确定, 编辑框1, 标签2, 滑块_图片大小, 标签1}),
        record(KindCode::DrawPanel, "画板1", 画板1, {0, 48, 370, 48, 32}, 0, 1,
               {
                   {DrawPanel::kBorderStyle, 3},  // thin sunken edge
                   {DrawPanel::kBackgroundColour, colourValue(forms::kButtonFaceMarker)},
               }),
        label("标签3", 标签3, {分组框1, 6, 165, 178, 29}, "可以直接拖入图片调整大小。\r\n最大到尺寸到420", 0x008050FFu,
              true),
    };
    // Handlers come only from mainWindowBindings; none of the records above names an event.
    description.bindings = mainWindowBindings();
    return description;
}

}  // namespace tavrel
