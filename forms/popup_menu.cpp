/*
 * Shows a modal pop-up menu on a control's widget, or on the window when no control is found, and
 * reports which item was picked. Each item becomes one action, separators included, so an action's
 * position in `actions` equals its item's index in `items`. Items with the same non-zero group
 * share a QActionGroup, which the menu owns and deletes with itself. It returns -1 when there is
 * no QApplication, no widget to anchor on, no choice, or the anchor was destroyed while the menu
 * ran.
 */
#include "forms/popup_menu.h"

#include <map>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "forms/control.h"
#include "forms/form_layer.h"

namespace tavrel::forms {

std::int32_t popupMenu(WindowId window, ControlId control, std::int32_t x, std::int32_t y,
                       const std::vector<MenuItem>& items) {
    // A QCoreApplication without widgets cannot show a QMenu, so a non-GUI process always gets -1.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
    Control* owner = findControl(window, control);
    QWidget* anchor = owner ? owner->widget() : windowHandle(window);
    if (!anchor) return -1;

    QMenu menu(anchor);
    std::map<std::int32_t, QActionGroup*> groups;
    std::vector<QAction*> actions;
    for (const MenuItem& item : items) {
        if (item.text.empty()) {
            // Separators still take a slot. For items {"Open", "", "Close"}, choosing Close
            // returns 2.
            actions.push_back(menu.addSeparator());
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        if (item.group != 0) {
            QActionGroup*& group = groups[item.group];
            if (!group) group = new QActionGroup(&menu);
            group->addAction(action);
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        actions.push_back(action);
    }
    // A negative coordinate means a keyboard request, so the menu opens at the anchor's centre.
    const QPoint at = x < 0 || y < 0 ? anchor->rect().center() : QPoint(x, y);
    // exec runs an event loop that may destroy the anchor, and the QPointer becomes null if it
    // does.
    QPointer<QWidget> alive(anchor);
    QAction* chosen = menu.exec(anchor->mapToGlobal(at));
    if (!chosen || !alive) return -1;
    for (std::size_t index = 0; index < actions.size(); ++index) {
        if (actions[index] == chosen) return static_cast<std::int32_t>(index);
    }
    return -1;
}

}  // namespace tavrel::forms
