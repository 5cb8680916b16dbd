/*
 * Watches key, mouse, wheel and focus events on their way to widgets. Input addressed to a control
 * of an open form window is turned into common events through raiseEvent. The filter also takes
 * over Tab, Shift+Tab, the menu key, Shift+F10 and Escape for the form window. eventFilter returns
 * true only for the key presses that keyPressed consumes, so all other input still reaches its
 * widget after the handler has run.
 */
#include "forms/message_filter.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "forms/control.h"
#include "forms/form_layer.h"
#include "forms/form_window.h"

namespace tavrel::forms {
namespace {

// The bits combine: Ctrl with Shift gives kCtrlHeld|kShiftHeld. Other modifiers add nothing.
std::int32_t keyStateOf(Qt::KeyboardModifiers modifiers) {
    std::int32_t state = 0;
    if (modifiers & Qt::ControlModifier) state |= kCtrlHeld;
    if (modifiers & Qt::ShiftModifier) state |= kShiftHeld;
    if (modifiers & Qt::AltModifier) state |= kAltHeld;
    return state;
}

// The control an input is addressed to, while its window is open for events.
Control* addressedControl(QObject* target) {
    // Widgets that belong to no control, and controls of a window that is closing, give nullptr.
    Control* control = controlOfWidget(target);
    if (!control || control->form().closing()) return nullptr;
    return control;
}

void raiseCommon(Control& control, CommonEvent event, const EventArgs& args = {}) {
    raiseEvent(control.windowId(), control.id(), static_cast<std::int32_t>(event), args);
}

// Control characters such as Enter's "\r", Backspace's "\b" and Tab, and the empty text of
// modifier or function keys, fail this test. Those keys raise KeyDown only.
bool isPrintable(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return !text.isEmpty();
}

}  // namespace

bool MessageFilter::eventFilter(QObject* target, QEvent* event) {
    switch (event->type()) {
        // Only key presses can be consumed; every other kind falls through to return false.
        case QEvent::KeyPress: return keyPressed(target, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease: keyReleased(target, static_cast<QKeyEvent*>(event)); break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: mouseEvent(target, static_cast<QMouseEvent*>(event)); break;
        case QEvent::Wheel: wheelTurned(target, static_cast<QWheelEvent*>(event)); break;
        case QEvent::FocusIn: focusChanged(target, true); break;
        case QEvent::FocusOut: focusChanged(target, false); break;
        default: break;
    }
    return false;
}

bool MessageFilter::keyPressed(QObject* target, QKeyEvent* key) {
    if (!target->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(target);
    // Keys in windows that are not form windows, such as the number input dialog, pass through
    // untouched.
    auto* window = qobject_cast<FormWindow*>(widget->window());
    if (!window || window->closing()) return false;

    // Key messages go to the focused control; a key passed on to a parent is not a new one.
    if (widget == QApplication::focusWidget()) {
        if (Control* control = addressedControl(widget)) {
            EventArgs args;
            args.keyState = keyStateOf(key->modifiers());
            raiseCommon(*control, CommonEvent::KeyDown, args);
            // Character follows KeyDown with the same key state, plus the typed text.
            if (isPrintable(key->text())) {
                args.text = key->text().toStdString();
                raiseCommon(*control, CommonEvent::Character, args);
            }
        }
    }
    // A KeyDown or Character handler may have closed the window. The key is then swallowed so that
    // nothing acts on a window that is going down.
    if (window->closing()) return true;

    // The keypad flag is stripped so that the exact-modifier comparisons below also match keys
    // reported from the keypad.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // The keyboard's way to a pop-up menu, wherever the focus is: the window's handler decides.
    if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        const Control* entry = window->find(kWindowEntryId);
        const auto contextMenu = static_cast<std::int32_t>(CommonEvent::ContextMenu);
        // The key is taken only when the window entry has a handler; otherwise it goes on to the
        // widget. kNoPlace tells the handler that no pointer position comes with the event.
        if (entry && entry->handlerFor(contextMenu)) {
            EventArgs args;
            args.x = kNoPlace;
            args.y = kNoPlace;
            raiseEvent(entry->windowId(), kWindowEntryId, contextMenu, args);
            return true;
        }
    }
    // Tab is consumed before any widget sees it, so focus moves instead of a tab going to the
    // focused widget.
    if (key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        window->moveFocus(true);
        return true;
    }
    // Shift+Tab can arrive either as Key_Backtab or as Tab with Shift, so both forms are checked.
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
        window->moveFocus(false);
        return true;
    }
    // close() leads into FormWindow::closeEvent, which raises the window's closing events.
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && window->escapeCloses()) {
        window->close();
        return true;
    }
    return false;
}

void MessageFilter::keyReleased(QObject* target, QKeyEvent* key) {
    // Only the focus widget's own copy raises KeyUp, so copies passed on to parents are ignored.
    if (target != QApplication::focusWidget()) return;
    if (Control* control = addressedControl(target)) {
        EventArgs args;
        args.keyState = keyStateOf(key->modifiers());
        raiseCommon(*control, CommonEvent::KeyUp, args);
    }
}

void MessageFilter::mouseEvent(QObject* target, QMouseEvent* mouse) {
    // Qt hands an input its widget ignored on to the parent as a non-spontaneous event; only the
    // widget under the pointer (or holding the mouse) is addressed.
    if (!mouse->spontaneous()) return;
    Control* control = addressedControl(target);
    if (!control) return;
    QWidget* shown = control->widget();
    // A position on an inner child widget is mapped into the coordinates of the control's shown
    // widget.
    QPoint at = mouse->position().toPoint();
    if (target != shown) at = static_cast<QWidget*>(target)->mapTo(shown, at);

    CommonEvent event;
    switch (mouse->type()) {
        case QEvent::MouseMove: event = CommonEvent::MouseMove; break;
        case QEvent::MouseButtonPress:
            // Other buttons, such as the middle button, raise nothing.
            if (mouse->button() == Qt::LeftButton) event = CommonEvent::LeftDown;
            else if (mouse->button() == Qt::RightButton) event = CommonEvent::RightDown;
            else return;
            break;
        case QEvent::MouseButtonDblClick:
            if (mouse->button() != Qt::LeftButton) return;
            event = CommonEvent::LeftDoubleClick;
            break;
        case QEvent::MouseButtonRelease:
            // A control that does not hold the mouse hears a release only over itself.
            if (!control->capturesMouse() && !shown->rect().contains(at)) return;
            if (mouse->button() == Qt::LeftButton) event = CommonEvent::LeftUp;
            else if (mouse->button() == Qt::RightButton) event = CommonEvent::RightUp;
            else return;
            break;
        default: return;
    }
    // Positions travel as two unsigned 16-bit halves of one word.
    EventArgs args;
    // The cast wraps negative coordinates, so x = -5 travels as 65531.
    args.x = static_cast<std::uint16_t>(at.x());
    args.y = static_cast<std::uint16_t>(at.y());
    args.keyState = keyStateOf(mouse->modifiers());
    raiseCommon(*control, event, args);
}

void MessageFilter::wheelTurned(QObject* target, QWheelEvent* wheel) {
    if (!wheel->spontaneous()) return;
    if (Control* control = addressedControl(target)) {
        QPoint at = wheel->position().toPoint();
        if (QWidget* shown = control->widget(); shown && target != shown && target->isWidgetType()) {
            at = static_cast<QWidget*>(target)->mapTo(shown, at);
        }
        EventArgs args;
        args.x = static_cast<std::uint16_t>(at.x());
        args.y = static_cast<std::uint16_t>(at.y());
        // The vertical turn is preferred, and the horizontal one is used only when the vertical is
        // zero; both are clamped to the signed 16-bit range.
        const int turn = std::clamp(wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x(), -32768, 32767);
        // The turn goes into the upper half through an unsigned shift, so the key-state bits stay
        // in the lower half. One notch back, -120, becomes 0xFF88 in bits 16–31.
        args.keyState = keyStateOf(wheel->modifiers()) | static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(turn)) << 16);
        raiseCommon(*control, CommonEvent::Wheel, args);
    }
}

void MessageFilter::focusChanged(QObject* target, bool gained) {
    Control* control = addressedControl(target);
    // Focus changes of a control's other inner widgets are ignored; only its focus target reports
    // them.
    if (!control || target != control->focusTarget()) return;
    raiseCommon(*control, gained ? CommonEvent::FocusGained : CommonEvent::FocusLost);
}

}  // namespace tavrel::forms
