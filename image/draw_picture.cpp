#include "image/draw_picture.h"

#include <algorithm>
#include <array>

#include "image/stretch.h"

namespace tavrel {

namespace {

// A colour as the three bytes blue, green, red that sources hand to the scaler.
struct Bgr {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
};

Bgr bgrFromColorRef(ColorRef c) {
    return Bgr{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

Bgr bgrFromPixel(Pixel p) { return Bgr{pixelBlue(p), pixelGreen(p), pixelRed(p)}; }

// Png and icons: straight-alpha rows composited onto the background one fetched row at a time.
class CompositedSource final : public StretchSource {
public:
    CompositedSource(const DecodedImage& image, Bgr background)
        : StretchSource(image.width, image.height, 3), pixels_(image.pixels.data()), stride_(image.stride),
          background_(background) {}

    const std::uint8_t* row(std::int32_t y, std::int32_t xFirst, std::int32_t xEnd,
                            std::uint8_t* scratch) const override {
        const std::uint8_t* in = pixels_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(xFirst) * 4;
        std::uint8_t* out = scratch;
        for (std::int32_t x = xFirst; x < xEnd; ++x, in += 4, out += 3) {
            const std::uint8_t alpha = in[3];
            if (alpha == 255) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            } else {
                out[0] = compositeOver(in[0], alpha, background_.blue);
                out[1] = compositeOver(in[1], alpha, background_.green);
                out[2] = compositeOver(in[2], alpha, background_.red);
            }
        }
        return scratch;
    }

private:
    const std::uint8_t* pixels_;
    std::size_t stride_;
    Bgr background_;
};

// 8-bit rows through a 256-entry palette. The rows may cover only the top-left part of the
// picture (a GIF's first image on its logical screen); the rest is `fill`.
class IndexedSource final : public StretchSource {
public:
    IndexedSource(const DecodedImage& image, Bgr fill)
        : StretchSource(image.width, image.height, 3), image_(image), fill_(fill) {}

    const std::uint8_t* row(std::int32_t y, std::int32_t xFirst, std::int32_t xEnd,
                            std::uint8_t* scratch) const override {
        std::uint8_t* out = scratch;
        const std::uint8_t* line = nullptr;
        std::int32_t covered = xFirst;  // columns below this come from the rows
        if (y < image_.rowsHeight) {
            line = image_.pixels.data() + static_cast<std::size_t>(y) * image_.stride;
            covered = std::min(xEnd, std::max(xFirst, image_.rowsWidth));
        }
        for (std::int32_t x = xFirst; x < covered; ++x, out += 3) {
            const Pixel entry = image_.palette[line[x]];
            out[0] = pixelBlue(entry);
            out[1] = pixelGreen(entry);
            out[2] = pixelRed(entry);
        }
        for (std::int32_t x = covered; x < xEnd; ++x, out += 3) {
            out[0] = fill_.blue;
            out[1] = fill_.green;
            out[2] = fill_.red;
        }
        return scratch;
    }

private:
    const DecodedImage& image_;
    Bgr fill_;
};

// 1-bit rows, most significant bit leftmost; 0 bits take one colour, 1 bits the other.
class MonochromeSource final : public StretchSource {
public:
    explicit MonochromeSource(const DecodedImage& image)
        : StretchSource(image.width, image.height, 3), pixels_(image.pixels.data()), stride_(image.stride),
          colors_{bgrFromPixel(image.palette[0]), bgrFromPixel(image.palette[1])} {}

    const std::uint8_t* row(std::int32_t y, std::int32_t xFirst, std::int32_t xEnd,
                            std::uint8_t* scratch) const override {
        const std::uint8_t* line = pixels_ + static_cast<std::size_t>(y) * stride_;
        std::uint8_t* out = scratch;
        for (std::int32_t x = xFirst; x < xEnd; ++x, out += 3) {
            const Bgr& c = colors_[(line[x >> 3] >> (7 - (x & 7))) & 1];
            out[0] = c.blue;
            out[1] = c.green;
            out[2] = c.red;
        }
        return scratch;
    }

private:
    const std::uint8_t* pixels_;
    std::size_t stride_;
    std::array<Bgr, 2> colors_;
};

}  // namespace

bool drawPicture(Bitmap& target, const DecodedImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, StretchMode mode, ColorRef alphaBackground) {
    if (!image.wellFormed()) return false;
    // Icons and cursors are composited onto the background like PNG transparency, so their clear
    // parts never show what the target held before (on the canvas: an earlier picture). A 0 size,
    // like -1, means their own size.
    const bool ownSizeAtZero = image.format == PixelFormat::Bgra32 && isIconKind(image.kind);
    if (!ownSizeAtZero && (width == 0 || height == 0)) return true;
    const std::int32_t drawWidth = (width == -1 || width == 0) ? image.width : width;
    const std::int32_t drawHeight = (height == -1 || height == 0) ? image.height : height;
    const auto stretch = [&](const StretchSource& source) {
        return stretchPicture(target, source, x, y, drawWidth, drawHeight, mode, PixelWrite::Copy);
    };

    switch (image.format) {
        case PixelFormat::Bgr24:
            return stretch(BgrRowsSource(image.pixels.data(), image.width, image.height, image.stride, false));
        case PixelFormat::Bgra32:
            return stretch(CompositedSource(image, bgrFromColorRef(alphaBackground)));
        case PixelFormat::Indexed8:
            // Where the rows do not reach shows the colour transparency is drawn on, as a viewer
            // shows an uncovered screen.
            return stretch(IndexedSource(image, bgrFromColorRef(alphaBackground)));
        case PixelFormat::Mono1: return stretch(MonochromeSource(image));
    }
    return false;
}

}  // namespace tavrel
