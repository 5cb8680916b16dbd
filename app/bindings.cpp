/*
 * Builds the table that ties the main window's events to the handlers in operations, output
 * options and shell handlers. Each entry names the window, a control (or the window's own entry),
 * an event code as a 32-bit integer, and the handler. Control events use each control kind's own
 * constants, while window and common events are cast from their enums here.
 */
#include "app/bindings.h"

#include "app/operations.h"
#include "app/output_options.h"
#include "app/shell_handlers.h"
#include "app/window_description.h"
#include "forms/button.h"
#include "forms/combo_box.h"
#include "forms/drop_target.h"
#include "forms/edit_box.h"
#include "forms/slider_bar.h"

namespace tavrel {

// Returns a fresh vector on each call. One control may appear in several rows, one per event, as
// the preview box does with six.
std::vector<forms::Binding> mainWindowBindings() {
    using forms::WindowEvent;
    // The window's lifecycle events are bound to forms::kWindowEntryId, not to a control.
    constexpr auto created = static_cast<std::int32_t>(WindowEvent::Created);
    constexpr auto willBeDestroyed = static_cast<std::int32_t>(WindowEvent::WillBeDestroyed);
    using forms::CommonEvent;
    // Turns any common event into the integer code the table holds, so the mouse and menu rows
    // need no constant of their own.
    constexpr auto event = [](CommonEvent common) { return static_cast<std::int32_t>(common); };
    // Named once because both the credit label and the preview box listen for a left-button
    // release.
    constexpr auto leftUp = static_cast<std::int32_t>(forms::CommonEvent::LeftUp);
    return {
        {kMainWindowId, forms::kWindowEntryId, created, &windowCreated},
        {kMainWindowId, forms::kWindowEntryId, willBeDestroyed, &windowWillBeDestroyed},
        {kMainWindowId, ids::拖放对象1, forms::DropTarget::kFilesDropped, &imageIntake},
        {kMainWindowId, ids::标签_网站, leftUp, &creditLabelReleased},
        {kMainWindowId, ids::滑块_图片大小, forms::SliderBar::kPositionChanged, &sliderPositionChanged},
        {kMainWindowId, ids::编辑框1, forms::EditBox::kTextChanged, &sizeBoxTextChanged},
        {kMainWindowId, ids::按钮_确定, forms::Button::kClicked, &squarePreview},
        {kMainWindowId, ids::按钮_保存, forms::Button::kClicked, &squareSave},
        {kMainWindowId, ids::组合框1, forms::ComboBox::kItemSelected, &presetChosen},
        {kMainWindowId, ids::自定义_图片宽, forms::EditBox::kTextChanged, &customWidthChanged},
        {kMainWindowId, ids::预览, forms::Button::kClicked, &customPreview},
        {kMainWindowId, ids::保存_按钮2, forms::Button::kClicked, &customSave},
        // The output options: the preview box's pop-up menu and the crop moved in the box.
        {kMainWindowId, ids::图片框1, event(CommonEvent::RightUp), &previewBoxMenu},
        {kMainWindowId, forms::kWindowEntryId, event(CommonEvent::ContextMenu), &windowMenuKey},
        {kMainWindowId, ids::图片框1, event(CommonEvent::LeftDown), &previewBoxPressed},
        {kMainWindowId, ids::图片框1, event(CommonEvent::MouseMove), &previewBoxMoved},
        {kMainWindowId, ids::图片框1, leftUp, &previewBoxReleased},
        {kMainWindowId, ids::图片框1, event(CommonEvent::LeftDoubleClick), &previewBoxDoubleClicked},
        {kMainWindowId, ids::图片框1, event(CommonEvent::Wheel), &previewBoxWheel},
    };
}

}  // namespace tavrel
