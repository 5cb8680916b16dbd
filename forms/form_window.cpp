/*
 * Implements the top-level window control by turning its numbered settings into the Qt window
 * title, frame flags, palette, icon and application name. The stored left, top, width and height
 * describe the outer frame, and fitOuterSize gives the client whatever that frame leaves; show,
 * move and resize events call it again as the frame becomes known or changes. The tab cycle is
 * built from the controls list, and moveFocus walks it with wrap-around. On close the window
 * passes CloseQuery and then WillBeDestroyed to fireEvent, sets closing_ and hands itself to
 * unloadLater. closing_ is the flag the message filter checks before it addresses any of this
 * window's controls.
 */
#include "forms/form_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include "forms/colours.h"
#include "forms/form_layer.h"

namespace tavrel::forms {
namespace {

// Border styles: 0 none, 1 resizable, 2 fixed, 3 resizable tool window, 4 fixed tool window,
// 5 resizable and 6 fixed with a sunken client edge.
constexpr std::int32_t kNoBorder = 0;
// Styles 1, 3 and 5 are resizable. A maximise button, free resizing and a stored size that follows
// the user all depend on this test.
bool isResizableStyle(std::int32_t style) { return style == 1 || style == 3 || style == 5; }
bool isToolStyle(std::int32_t style) { return style == 3 || style == 4; }

// Start positions: 0 the stored place, 1 centred on the primary screen, 2 minimised, 3 maximised.
constexpr std::int32_t kCentred = 1;
constexpr std::int32_t kMinimised = 2;
constexpr std::int32_t kMaximised = 3;

}  // namespace

FormWindow::FormWindow(const ControlRecord& record, WindowId formId)
    : QWidget(nullptr), Control(record, *this), formId_(formId) {
    // Without this, Qt could quit the application on its own when the last window closes;
    // runMessageLoop and unloadLater decide when the program ends instead.
    setAttribute(Qt::WA_QuitOnClose, false);  // the form layer decides when the program ends
    setAutoFillBackground(true);
}

FormWindow::~FormWindow() {
    // Qt deletes the controls after this part of the window is gone: detach them now, so input
    // that arrives while they go down reaches no control.
    closing_ = true;
    for (Control* control : controls_) control->detachInputs();
    detachInputs();
}

Control* FormWindow::find(ControlId id) {
    // The window's own entry is matched first; any other id is found by a linear search, the first
    // match wins, and an unknown id gives nullptr.
    if (id == kWindowEntryId) return this;
    for (Control* control : controls_) {
        if (control->id() == id) return control;
    }
    return nullptr;
}

std::vector<Control*> FormWindow::tabCycle() {
    std::vector<Control*> cycle;
    // The list is walked backwards and the sort below is stable, so among equal tab orders the
    // later record comes first. For example, A(0), B(0), C(1) gives the order B, A, C.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        Control* control = *it;
        QWidget* focus = control->focusTarget();
        if (!control->tabStop() || !focus) continue;
        // Visibility and enabled state are judged relative to this window, so the cycle does not
        // depend on whether the window itself is shown yet.
        if (!control->widget()->isVisibleTo(this) || !focus->isEnabledTo(this)) continue;
        cycle.push_back(control);
    }
    std::stable_sort(cycle.begin(), cycle.end(),
                     [](const Control* a, const Control* b) { return a->tabOrder() < b->tabOrder(); });
    return cycle;
}

void FormWindow::moveFocus(bool forward) {
    const std::vector<Control*> cycle = tabCycle();
    if (cycle.empty()) return;
    const Control* current = controlOfWidget(QApplication::focusWidget());
    auto at = std::find(cycle.begin(), cycle.end(), current);
    std::size_t next = 0;
    // When focus is on no control in the cycle, forward starts at the first control and backward
    // at the last.
    if (at == cycle.end()) {
        next = forward ? 0 : cycle.size() - 1;
    } else {
        const std::size_t index = static_cast<std::size_t>(at - cycle.begin());
        // Adding the size before subtracting keeps the unsigned index from wrapping. With three
        // controls, forward from index 2 gives 0, and backward from index 0 gives (0+3-1)%3 = 2.
        next = forward ? (index + 1) % cycle.size() : (index + cycle.size() - 1) % cycle.size();
    }
    cycle[next]->focusTarget()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool FormWindow::escapeCloses() const { return numberSetting(kEscapeCloses) != 0; }

void FormWindow::placeAtStart() {
    // Centred example: a 1920×1080 screen at (0,0) and an outer size of 800×600 give left 560 and
    // top 240. Minimised and maximised only set the state, and maximised applies only to a
    // resizable style; every case still applies the stored geometry.
    switch (numberSetting(kStartPosition)) {
        case kCentred:
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->geometry();
                left_ = area.x() + (area.width() - width_) / 2;
                top_ = area.y() + (area.height() - height_) / 2;
            }
            break;
        case kMinimised: setWindowState(Qt::WindowMinimized); break;
        case kMaximised:
            if (resizable()) setWindowState(Qt::WindowMaximized);
            break;
        default: break;
    }
    applyGeometry();
}

void FormWindow::applySetting(std::int32_t number) {
    switch (number) {
        // The border style and the four button and always-on-top settings share one flag set, so a
        // change to any of them rebuilds the whole frame.
        case kCaption: setWindowTitle(QString::fromStdString(textSetting(kCaption))); break;
        case kBorderStyle:
        case kControlButton:
        case kMaximiseButton:
        case kMinimiseButton:
        case kAlwaysOnTop: applyFrame(); break;
        case kBackgroundColour: {
            QPalette colours = palette();
            colours.setColor(QPalette::Window, colourFromRef(colourSetting(kBackgroundColour)));
            setPalette(colours);
            break;
        }
        case kIcon: {
            const Bytes icon = bytesSetting(kIcon);
            QPixmap picture;
            // A size check keeps the cast to uint from truncating. Empty or undecodable bytes
            // leave the current icon in place.
            if (!icon.empty() && icon.size() <= static_cast<std::size_t>(INT32_MAX) &&
                picture.loadFromData(icon.data(), static_cast<uint>(icon.size()))) {
                setWindowIcon(QIcon(picture));
            }
            break;
        }
        case kClassName: {
            // The class name is what the window system groups and names the program's windows by.
            const QString className = QString::fromStdString(textSetting(kClassName));
            if (!className.isEmpty()) {
                QCoreApplication::setApplicationName(className);
                QGuiApplication::setDesktopFileName(className);
            }
            break;
        }
        default: break;
    }
}

void FormWindow::applyFrame() {
    // Out-of-range styles are clamped, so 9 acts as 6 and -1 acts as 0.
    const std::int32_t style = std::clamp(numberSetting(kBorderStyle), 0, 6);
    Qt::WindowFlags flags = isToolStyle(style) ? Qt::Tool : Qt::Window;
    if (style == kNoBorder) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint removes the default title-bar buttons, so only the ones switched on
        // below appear.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (numberSetting(kControlButton) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (numberSetting(kMinimiseButton) != 0) flags |= Qt::WindowMinimizeButtonHint;
        if (numberSetting(kMaximiseButton) != 0 && isResizableStyle(style)) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (numberSetting(kAlwaysOnTop) != 0) flags |= Qt::WindowStaysOnTopHint;
    // setWindowFlags hides a shown window, so an unchanged flag set returns here and is not
    // applied again.
    if (flags == windowFlags()) return;
    const bool wasShown = isVisible();
    setWindowFlags(flags);  // hides a shown window
    if (wasShown) show();
    // New flags can change the frame margins, so the client area is fitted again.
    fitOuterSize();
}

bool FormWindow::resizable() const { return isResizableStyle(std::clamp(numberSetting(kBorderStyle), 0, 6)); }

void FormWindow::applyGeometry() {
    move(left_, top_);
    fitOuterSize();
}

void FormWindow::fitOuterSize() {
    // Before the native window exists, or before the window manager reports its frame, the margins
    // are zero and the client takes the whole outer size. Example: width_ 400 with 8-pixel side
    // margins gives a client width of 384; the max(0, …) stops the result going negative.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize client(std::max(0, width_ - frame.left() - frame.right()),
                       std::max(0, height_ - frame.top() - frame.bottom()));
    // Each branch skips calls that would change nothing, because this function also runs from the
    // show, move and resize events. A fixed style pins the minimum and maximum to the client size
    // so that the user cannot resize the window.
    if (resizable()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (size() != client) resize(client);
    } else if (minimumSize() != client || maximumSize() != client) {
        setFixedSize(client);
    }
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The close is accepted before any handler runs, so it goes ahead whatever the handlers do.
    event->accept();
    // A second close of a window that is already going down raises nothing more.
    if (closing_) return;
    fireEvent(static_cast<std::int32_t>(WindowEvent::CloseQuery));
    // The handler still finds the window and every control alive; after it nothing more is
    // delivered, and the window is taken down once this event has run its course.
    fireEvent(static_cast<std::int32_t>(WindowEvent::WillBeDestroyed));
    closing_ = true;
    detail::unloadLater(*this);
}

void FormWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitOuterSize();
}

void FormWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // While the window is hidden, the stored place keeps its set value and does not follow Qt's
    // reports.
    if (!isVisible()) return;
    left_ = x();
    top_ = y();
    // A window manager reports its frame late: that is when the client can be fitted.
    fitOuterSize();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isVisible()) return;
    // A resizable window records the user's new outer size; a fixed window is pulled back to its
    // stored size.
    if (resizable()) {
        width_ = frameGeometry().width();
        height_ = frameGeometry().height();
    } else {
        fitOuterSize();
    }
}

}  // namespace tavrel::forms
