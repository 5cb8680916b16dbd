#pragma once
// Pop-up menus the handlers show: modal until an item is chosen or the menu is dismissed.

#include <cstdint>
#include <string>
#include <vector>

#include "forms/types.h"

namespace tavrel::forms {

struct MenuItem {
    std::string text;        // UTF-8; empty for a separator
    bool checked = false;
    std::int32_t group = 0;  // items of the same non-zero group are one exclusive, checkable set
};

// Shows `items` at (x, y) of `control`'s widget (client coordinates), or under the middle of the
// control when x or y is negative (a menu asked for from the keyboard). Returns the index of the
// chosen item, or -1 when the menu was dismissed or could not be shown.
std::int32_t popupMenu(WindowId window, ControlId control, std::int32_t x, std::int32_t y,
                       const std::vector<MenuItem>& items);

}  // namespace tavrel::forms
