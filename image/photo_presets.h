#pragma once
// The ID-photo presets of the combo box 组合框1 and the largest side a result may have: one home
// for both, shared by the window, the drawing surface and tavrel-cli.

#include <cstdint>

namespace tavrel {

// A preset's pixel size and the print resolution its saved files carry, so a print shop prints
// it at its paper size: 1 寸 25 x 35 mm and 2 寸 35 x 53 mm at 300 dpi, 5 寸 89 x 127 mm at 240
// dpi; 3 寸 has no standard print size and gets 300 dpi.
struct PhotoPreset { std::int32_t width; std::int32_t height; std::int32_t dotsPerInch; };
// By the combo box's selection: "  1 寸", "  2 寸", "  3 寸", "  5 寸".
inline constexpr PhotoPreset kPhotoPresets[] = {{295, 413, 300}, {413, 626, 300}, {180, 252, 300}, {840, 1200, 240}};
inline constexpr std::int32_t kMaxSide = 32627;  // the largest canvas side

}  // namespace tavrel
