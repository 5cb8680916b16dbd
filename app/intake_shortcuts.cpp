#include "app/intake_shortcuts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include "app/operations.h"
#include "app/window_description.h"
#include "forms/clipboard.h"
#include "forms/form_layer.h"

namespace tavrel {
namespace {

constexpr const char* kPasteName = "pastePicture";
constexpr const char* kOpenName = "openPicture";

// An edit box claims Ctrl+V for itself. While the clipboard holds a picture that would put a path
// or nothing into a size box, so the picture is taken in instead; text still goes into the box.
class PicturesBeforeEditBoxes final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride || !qobject_cast<QLineEdit*>(watched)) return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) || !forms::clipboardOffersPicture()) return false;
        event->ignore();  // not claimed: the window's paste key runs
        return true;
    }
};

// The keys reach no control, so they keep the form layer's rule themselves: no handler runs
// while events are held.
template <void (*handler)()>
void whenEventsFlow() {
    if (forms::eventHold() == 0) handler();
}

template <void (*handler)()>
void addShortcut(QWidget& window, QKeySequence::StandardKey keys, const char* name) {
    auto* shortcut = new QShortcut(keys, &window);
    shortcut->setObjectName(QLatin1String(name));
    QObject::connect(shortcut, &QShortcut::activated, &window, &whenEventsFlow<handler>);
}

}  // namespace

void addIntakeShortcuts() {
    QWidget* window = forms::windowHandle(kMainWindowId);
    if (!window || window->findChild<QShortcut*>(QLatin1String(kPasteName))) return;
    addShortcut<&pastePicture>(*window, QKeySequence::Paste, kPasteName);
    addShortcut<&openPicture>(*window, QKeySequence::Open, kOpenName);
    auto* filter = new PicturesBeforeEditBoxes(window);
    for (QLineEdit* box : window->findChildren<QLineEdit*>()) box->installEventFilter(filter);
}

}  // namespace tavrel
