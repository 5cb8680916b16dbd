/*
 * Turns a source bitmap into a result of a chosen size by stretch, cover or contain. Cover
 * resamples a window of the source: cropWindow takes the largest region with the target's shape,
 * shrinks it by the zoom and keeps its centre inside the source. Contain fills the target with the
 * background, then resamples the whole source into the rect containRect gives. fitOnto works on
 * any row view, so fitToBitmap and fitToBmp differ only in whether the rows live in a new bitmap
 * or in a new BMP file. The row helpers address pixels by a first pointer, a row step and bytes
 * per pixel, so 3- and 4-byte rows are handled alike.
 */
#include "image/fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/bmp_export.h"
#include "image/draw_picture.h"
#include "image/drawing_surface.h"

namespace tavrel {

namespace {

constexpr ColorRef kWhite = 0xFFFFFF;

// The part of `rows` at (x, y) of width x height; the caller keeps it inside.
PixelRows subRows(const PixelRows& rows, const FitRect& part) {
    // Row step and pixel size are kept from the whole; only the start moves, so each row of the
    // part still advances by the full row.
    PixelRows out = rows;
    out.first = rows.first + static_cast<std::ptrdiff_t>(part.y) * rows.rowStep +
                static_cast<std::ptrdiff_t>(part.x) * rows.pixelBytes;
    out.width = part.width;
    out.height = part.height;
    return out;
}

void fillRows(const PixelRows& rows, Pixel colour) {
    for (std::int32_t y = 0; y < rows.height; ++y) {
        std::uint8_t* at = rows.first + static_cast<std::ptrdiff_t>(y) * rows.rowStep;
        for (std::int32_t x = 0; x < rows.width; ++x, at += rows.pixelBytes) {
            // Four-byte pixels take the Pixel as it lies in memory; three-byte rows take blue,
            // green, red in that order.
            if (rows.pixelBytes == 4) {
                std::memcpy(at, &colour, 4);
            } else {
                at[0] = pixelBlue(colour);
                at[1] = pixelGreen(colour);
                at[2] = pixelRed(colour);
            }
        }
    }
}

}  // namespace

CropView cropViewFor(Gravity gravity) {
    switch (gravity) {
        case Gravity::North: return {0.5, 0.0, 1.0};
        case Gravity::South: return {0.5, 1.0, 1.0};
        case Gravity::East: return {1.0, 0.5, 1.0};
        case Gravity::West: return {0.0, 0.5, 1.0};
        case Gravity::Centre: break;
    }
    // Centre, and any value outside the enum, gives the default view: centred, no zoom.
    return {};
}

SourceWindow coverWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                         std::int32_t targetHeight, Gravity gravity) {
    return cropWindow(sourceWidth, sourceHeight, targetWidth, targetHeight, cropViewFor(gravity));
}

double maxCropZoom(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth, std::int32_t targetHeight) {
    const SourceWindow largest = cropWindow(sourceWidth, sourceHeight, targetWidth, targetHeight, {});
    // The largest window's shorter side is how far zoom can go before it reaches one source pixel:
    // a 20-pixel-tall window gives 20, a 300x300 one is held to kMaxCropZoom, and a side below 1
    // still allows 1.
    return std::clamp(std::min(largest.width, largest.height), 1.0, kMaxCropZoom);
}

SourceWindow cropWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                        std::int32_t targetHeight, const CropView& view) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return {};
    const double sw = sourceWidth;
    const double sh = sourceHeight;
    // Compared as products of integers, so equal shapes give the whole source exactly.
    const std::int64_t wide = std::int64_t{sourceWidth} * targetHeight;
    const std::int64_t tall = std::int64_t{sourceHeight} * targetWidth;
    SourceWindow window;
    // For a 400x300 source and a 100x100 target, wide is 40000 and tall 30000, so the window is
    // 300x300.
    if (wide > tall) {  // the source is wider than the target: full height, part of the width
        window.height = sh;
        window.width = sh * targetWidth / targetHeight;
    } else {
        window.width = sw;
        window.height = wide == tall ? sh : sw * targetHeight / targetWidth;
    }
    // A zoom of 1 or less keeps the largest window, and so does NaN, which fails every comparison.
    if (!(view.zoom > 1.0)) {
        // The largest window: nothing to zoom.
    } else {
        // The zoom is capped again here, so no view can shrink the window's shorter side below one
        // pixel; zoom 2 turns 300x300 into 150x150.
        const double most = std::clamp(std::min(window.width, window.height), 1.0, kMaxCropZoom);
        const double zoom = std::min(view.zoom, most);
        window.width /= zoom;
        window.height /= zoom;
    }
    const double centreX = std::isfinite(view.centreX) ? view.centreX : 0.5;
    const double centreY = std::isfinite(view.centreY) ? view.centreY : 0.5;
    // With centre 0.5 the 300-wide window starts at 200 - 150 = 50; a centre of 1.0 would give
    // 250, which the clamp holds to 100.
    window.x = std::clamp(centreX * sw - window.width / 2, 0.0, sw - window.width);
    window.y = std::clamp(centreY * sh - window.height / 2, 0.0, sh - window.height);
    return window;
}

CropView viewOfWindow(std::int32_t sourceWidth, std::int32_t sourceHeight, const SourceWindow& window, double zoom) {
    if (sourceWidth <= 0 || sourceHeight <= 0) return {};
    // The window's midpoint as fractions of the source's sides.
    return {(window.x + window.width / 2) / sourceWidth, (window.y + window.height / 2) / sourceHeight, zoom};
}

FitRect containRect(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                    std::int32_t targetHeight, Gravity gravity) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return {};
    FitRect rect;
    const std::int64_t wide = std::int64_t{sourceWidth} * targetHeight;
    const std::int64_t tall = std::int64_t{sourceHeight} * targetWidth;
    // The side that fills its room is exact; the other is rounded to the nearest pixel, in integers.
    if (wide >= tall) {
        rect.width = targetWidth;
        // Adding the source side before dividing by twice it rounds half up: 300x200 into 100x100
        // gives (40000 + 300) / 600 = 67.
        rect.height = static_cast<std::int32_t>((2 * std::int64_t{sourceHeight} * targetWidth + sourceWidth) / (2 * std::int64_t{sourceWidth}));
    } else {
        rect.height = targetHeight;
        rect.width = static_cast<std::int32_t>((2 * std::int64_t{sourceWidth} * targetHeight + sourceHeight) / (2 * std::int64_t{sourceHeight}));
    }
    // Each side stays at least one pixel for a very thin source and never exceeds the target's
    // side.
    rect.width = std::clamp(rect.width, 1, targetWidth);
    rect.height = std::clamp(rect.height, 1, targetHeight);
    const int sideX = gravity == Gravity::West ? -1 : gravity == Gravity::East ? 1 : 0;
    const int sideY = gravity == Gravity::North ? -1 : gravity == Gravity::South ? 1 : 0;
    const auto place = [](std::int32_t room, std::int32_t length, int side) {
        // Centred placement truncates: 67 in a room of 100 starts at 16.
        return side < 0 ? 0 : side > 0 ? room - length : (room - length) / 2;
    };
    rect.x = place(targetWidth, rect.width, sideX);
    rect.y = place(targetHeight, rect.height, sideY);
    return rect;
}

bool pictureOnWhite(Bitmap& out, const DecodedImage& picture) {
    if (!allocateBitmap(out, picture.width, picture.height, pixelFromColorRef(kWhite))) return false;
    // As the preview and the command-line tool draw it: averaging, transparency over white,
    // 1-bit pictures in their two colours (black on white).
    if (!drawPicture(out, picture, 0, 0, -1, -1, StretchMode::Halftone, kWhite)) {
        // The half-drawn bitmap is dropped, so a failed draw leaves `out` empty.
        out = Bitmap{};
        return false;
    }
    return true;
}

std::int32_t fitSide(std::int32_t side) { return std::clamp(side, 1, DrawingSurface::kMaxSize); }

bool fitOnto(const PixelRows& target, const Bitmap& source, const FitRequest& request) {
    // A null or empty target, or an empty source, fails before any resampling.
    if (!target.first || target.width <= 0 || target.height <= 0 || source.width <= 0 || source.height <= 0) return false;
    const BitmapSource pixels(source);
    switch (request.mode) {
        case FitMode::Stretch:
            return resampleWindow(target, pixels, {0, 0, double(source.width), double(source.height)});
        case FitMode::Cover:
            return resampleWindow(target, pixels, cropWindow(source.width, source.height, target.width, target.height, request.crop));
        case FitMode::Contain: {
            // The whole target is filled first, and the picture is then resampled over the part
            // containRect gives, so only the margins keep the background.
            fillRows(target, pixelFromColorRef(request.background));
            const FitRect part = containRect(source.width, source.height, target.width, target.height, request.gravity);
            return resampleWindow(subRows(target, part), pixels, {0, 0, double(source.width), double(source.height)});
        }
    }
    // Reached only for a mode value outside the enum.
    return false;
}

Bitmap fitToBitmap(const Bitmap& source, std::int32_t width, std::int32_t height, const FitRequest& request) {
    if (source.width <= 0 || source.height <= 0) return {};
    const std::int32_t sideX = fitSide(width);
    const std::int32_t sideY = fitSide(height);
    // The same bounds as the BMP file of the result.
    if (kBmpHeaderBytes + bmpStride(sideX) * static_cast<std::uint64_t>(sideY) > 0xFFFFFFFFu) return {};
    Bitmap result;
    // Allocated as 0 because fitOnto writes the whole target in every mode.
    if (!allocateBitmap(result, sideX, sideY, 0) || !fitOnto(pixelRowsOf(result), source, request)) return {};
    return result;
}

ByteBuffer fitToBmp(const Bitmap& source, std::int32_t width, std::int32_t height, const FitRequest& request) {
    if (source.width <= 0 || source.height <= 0) return {};
    ByteBuffer bmp = makeBmp(fitSide(width), fitSide(height));
    if (bmp.empty()) return {};
    // Straight into the file's rows: a large result is never held twice.
    if (!fitOnto(bmpPixelRows(bmp), source, request)) return {};
    return bmp;
}

}  // namespace tavrel
