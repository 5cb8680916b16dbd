#pragma once
// Results that keep the source's proportions: cover (the largest window of the source with the
// result's shape, moved and zoomed as the user likes) and contain (the whole source inside the
// result, on a background). Beside them the plain stretch of the resize routine.

#include <cstdint>

#include "image/bitmap.h"
#include "image/image_types.h"
#include "image/resample.h"

namespace tavrel {

// How a result of a given size is made from the source; the values are the ones options carry.
enum class FitMode : std::int32_t { Stretch = 0, Cover = 1, Contain = 2 };
// Where a cover window or a contained picture sits when it does not fill its room.
enum class Gravity : std::int32_t { Centre = 0, North = 1, South = 2, East = 3, West = 4 };

// Where a cover window sits and how far in it is zoomed: its centre as a fraction of the source's
// width and height, and how many times smaller than the largest window it is.
struct CropView {
    double centreX = 0.5;
    double centreY = 0.5;
    double zoom = 1.0;

    bool operator==(const CropView&) const = default;
};

// Zooming stops here, or where the window's shorter side comes down to one source pixel.
inline constexpr double kMaxCropZoom = 32.0;

// The view that puts the largest window against the gravity's edge (centred along the other axis).
CropView cropViewFor(Gravity gravity);

// The largest window of a sourceWidth x sourceHeight source with the target's aspect ratio.
SourceWindow coverWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                         std::int32_t targetHeight, Gravity gravity = Gravity::Centre);
// The largest window shrunk by the view's zoom (held between 1 and the largest zoom the source
// allows) and centred on the view's centre, moved inside the source where it would stick out.
SourceWindow cropWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                        std::int32_t targetHeight, const CropView& view);
// The zoom a view may take at most for this source and target.
double maxCropZoom(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth, std::int32_t targetHeight);
// The view that gives `window` (its centre), with `zoom`: what a view becomes once moved inside.
CropView viewOfWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, const SourceWindow& window, double zoom);

using FitRect = PixelRect;

// Where the whole source goes inside a targetWidth x targetHeight result: its aspect ratio kept,
// as large as fits, at least one pixel each way, placed by gravity (halves truncated).
FitRect containRect(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                    std::int32_t targetHeight, Gravity gravity = Gravity::Centre);

// A picture as cover and contain read it: drawn at its own size onto white by the drawing layer,
// transparency composited and 1-bit pictures black on white. False when it cannot be drawn.
bool pictureOnWhite(Bitmap& out, const DecodedImage& picture);

struct FitRequest {
    FitMode mode = FitMode::Cover;
    CropView crop;                    // cover: the window
    Gravity gravity = Gravity::Centre;  // contain: where the picture sits
    ColorRef background = 0xFFFFFF;     // contain: the rest of the result
};

// Sides of a fitted result: below 1 is 1, above the largest canvas side that side.
std::int32_t fitSide(std::int32_t side);

// Makes the result of `source` onto the whole of `target` as the request says; a stretch request
// resamples the whole source onto the whole target. False when memory is short.
bool fitOnto(const PixelRows& target, const Bitmap& source, const FitRequest& request);
// The width x height result (sides as fitSide gives them); empty when the source is empty, the
// result would not fit a BMP file's size fields, or memory is short.
Bitmap fitToBitmap(const Bitmap& source, std::int32_t width, std::int32_t height, const FitRequest& request);
// The width x height result (sides as fitSide gives them) as our 24-bit BMP file; empty when the
// source is empty or memory is short.
ByteBuffer fitToBmp(const Bitmap& source, std::int32_t width, std::int32_t height, const FitRequest& request);

}  // namespace tavrel
