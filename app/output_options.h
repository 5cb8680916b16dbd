#pragma once
// The output options behind the preview box's pop-up menu: how every result is made (the seed's
// stretch, crop to fill, pad to fit), the crop window moved by dragging in the box, and the JPG
// file-size cap of saves. Nothing of it is kept between runs.

#include <cstdint>
#include <string>

#include "image/bitmap.h"
#include "image/encode.h"
#include "image/fit.h"
#include "image/image_types.h"
#include "image/size_cap.h"

namespace tavrel {

// The menu's items, in order.
inline constexpr const char* kStretchItem = "拉伸到目标尺寸";
inline constexpr const char* kCoverItem = "裁切填满（保持比例）";
inline constexpr const char* kContainItem = "留白适应（保持比例）";
inline constexpr const char* kCapItem = "JPG 文件大小上限…";
// The cap item with a cap set: "JPG 文件大小上限：30 KB…".
std::string capItemText(std::int64_t kilobytes);

// A wheel notch zooms the crop window by this factor.
inline constexpr double kZoomPerNotch = 1.25;

struct OutputOptions {
    FitMode mode = FitMode::Stretch;
    CropView crop;                  // cover's window over the current source
    std::int64_t capKilobytes = 0;  // 0: no cap
    // The settled size of the latest result; 0 x 0 until one is made.
    std::int32_t latestWidth = 0;
    std::int32_t latestHeight = 0;
    bool resultShown = false;       // the preview box shows a result, not a dropped file
    // The source drawn on white at its own size, kept for the source it was made from.
    ImageHandle onWhiteOf = 0;
    Bitmap onWhite;
    // A crop drag under way: where it started, in box pixels, and the window then.
    bool dragging = false;
    std::int32_t dragX = 0;
    std::int32_t dragY = 0;
    CropView dragStart;
};

OutputOptions& outputOptions();
// Back to the start: stretch, no cap, no crop (a new window).
void resetOutputOptions();

// The result of width x height (a single non-zero value gives a square) as resizeImage keeps it:
// the canvas's stretch in stretch mode or without a decodable source, otherwise a fit of the
// source drawn on white. Records the size as the latest.
Bitmap makeResult(std::int32_t width, std::int32_t height);
// A new picture came in: the crop starts centred and unzoomed, the box shows no result.
void newSourceTaken();

// Encodes a result for a save to `path`: as the name asks, but a JPEG under a set cap at the
// highest quality that fits. When none fits a message box says so and nothing comes back.
ByteBuffer encodeForSave(const Bitmap& result, const std::string& path, EncodedFormat fallback,
                         const EncodeOptions& encoding = {});
// Whether a JPG file-size cap is set.
bool jpegCapSet();

// Handlers: the pop-up menu (right button on 图片框1, or the keyboard on the window), and the crop
// moved by a left-button drag in the box, zoomed by the wheel and recentred by a double click.
void previewBoxMenu(std::int32_t x, std::int32_t y, std::int32_t keyState);
void windowMenuKey(std::int32_t x, std::int32_t y, std::int32_t keyState);
void previewBoxPressed(std::int32_t x, std::int32_t y, std::int32_t keyState);
void previewBoxMoved(std::int32_t x, std::int32_t y, std::int32_t keyState);
void previewBoxReleased(std::int32_t x, std::int32_t y, std::int32_t keyState);
void previewBoxDoubleClicked(std::int32_t x, std::int32_t y, std::int32_t keyState);
void previewBoxWheel(std::int32_t x, std::int32_t y, std::int32_t keyState);

}  // namespace tavrel
