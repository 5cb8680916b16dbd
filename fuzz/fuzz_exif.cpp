// Arbitrary bytes as an Exif block and as the whole file of every kind that records an
// orientation; then a small picture made from the bytes is turned as they say, which must keep
// every pixel and swap the sides exactly when the turn is a quarter.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>

#include "image/orientation.h"

namespace {

void checkOrientation(tavrel::Orientation orientation) {
    const auto value = static_cast<int>(orientation);
    if (value < 1 || value > 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrel;
    const std::span<const std::uint8_t> bytes(data, size);
    checkOrientation(tiffOrientation(bytes));
    for (const ImageKind kind : {ImageKind::Jpeg, ImageKind::Png, ImageKind::WebP, ImageKind::Tiff}) {
        checkOrientation(recordedOrientation(kind, bytes));
    }

    if (size < 3) return 0;
    DecodedImage picture;
    picture.kind = data[0] & 1 ? ImageKind::Jpeg : ImageKind::Png;
    picture.format = picture.kind == ImageKind::Jpeg ? PixelFormat::Bgr24 : PixelFormat::Bgra32;
    const std::size_t pixelBytes = picture.kind == ImageKind::Jpeg ? 3 : 4;
    picture.width = picture.rowsWidth = 1 + data[1] % 16;
    picture.height = picture.rowsHeight = 1 + data[2] % 16;
    picture.stride = pixelBytes * static_cast<std::size_t>(picture.width);
    picture.pixels.resize(pixelBytes * static_cast<std::size_t>(picture.width * picture.height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = data[(3 + i) % size];
    const std::uint64_t before = std::accumulate(picture.pixels.begin(), picture.pixels.end(), std::uint64_t{0});
    const auto orientation = static_cast<Orientation>(1 + data[0] / 2 % 8);
    const std::int32_t width = picture.width, height = picture.height;
    if (!applyOrientation(picture, orientation)) return 0;
    const bool quarter = static_cast<int>(orientation) >= 5;
    if (picture.width != (quarter ? height : width) || picture.height != (quarter ? width : height)) std::abort();
    if (picture.pixels.size() != pixelBytes * static_cast<std::size_t>(width * height)) std::abort();
    if (!picture.wellFormed() || picture.stride != pixelBytes * static_cast<std::size_t>(picture.width)) std::abort();
    if (std::accumulate(picture.pixels.begin(), picture.pixels.end(), std::uint64_t{0}) != before) std::abort();
    return 0;
}
