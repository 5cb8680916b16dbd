#pragma once
// The handlers behind the controls: taking in a dropped picture, square scaling, custom sizes
// and ID-photo presets, and saving the result.

#include <cstdint>
#include <string>

#include "image/image_types.h"
#include "image/photo_presets.h"

namespace tavrel {

// The previews stay within the preview box: larger squares are only saved.
inline constexpr std::int32_t kMaxPreviewSquare = 420;

// Typed numbers: a value counts as at least 1 within a ten-millionth below it.
bool atLeastOne(double value);
// Truncated toward zero to 64 bits, of which the low 32 are kept; beyond the 64-bit range
// (infinite and not-a-number included) 0.
std::int32_t wholePart(double value);

// Stretches sourceImage onto the canvas 画板1 at width x height (a single non-zero value gives a
// square), keeps the canvas's grab as the state's result and shows it in 图片框1.
void resizeImage(std::int32_t width, std::int32_t height);
// Asks for a file name with 通用对话框1, started in dialogStartFolder(), and writes the result
// there in the format the name asks for (a preset's JPEG or PNG with its print resolution); the
// outcome goes to 提示_标签 and what was written, or why nothing was, to its tip. A cancelled
// dialog writes nothing and says nothing.
void saveResult();
// The folder a save or open dialog starts in: that of the latest drop or confirmed save, whichever
// came last, while it exists; otherwise the user's pictures folder, otherwise home.
std::string dialogStartFolder();

// Files dropped on the window: one path, or every path followed by "\r\n". A file named on the
// command line, pasted or chosen in the open dialog comes in the same way.
void imageIntake(const std::string& droppedPaths);
// A picture that came as bytes, not as a file (pasted picture data): taken in as a dropped file
// with these contents would be, with no source path.
void imageIntakeFromBytes(ByteBuffer bytes);
// Ctrl+V: the first local file of a copied file list, else copied picture data.
void pastePicture();
// Ctrl+O: a picture chosen with the open dialog; a cancelled dialog changes nothing.
void openPicture();

// Square scaling.
void sliderPositionChanged();
void sizeBoxTextChanged();
void squarePreview();
void squareSave();

// Custom width x height and the ID-photo presets.
void presetChosen();
void customWidthChanged();
void customPreview();
void customSave();

}  // namespace tavrel
