/*
 * Finds the highest JPEG quality whose encoding fits a byte cap. It tries the clamped top quality,
 * then the bottom, then bisects between them, keeping the last encode that fit.
 */
#include "image/size_cap.h"

#include <algorithm>
#include <utility>

namespace tavrel {

std::optional<CappedJpeg> encodeJpegWithin(const Bitmap& bitmap, std::uint64_t maxBytes, EncodeOptions options) {
    const auto encodeAt = [&](int quality) {
        options.jpegQuality = quality;
        return encodeJpeg(bitmap, options);
    };
    // An empty buffer marks an encoder failure, so it never counts as fitting.
    const auto fits = [maxBytes](const ByteBuffer& bytes) { return !bytes.empty() && bytes.size() <= maxBytes; };

    int high = std::clamp(options.jpegQuality, 1, kHighestCappedQuality);
    int low = std::min(kLowestCappedQuality, high);
    CappedJpeg best{encodeAt(high), high};
    if (best.bytes.empty()) return std::nullopt;
    if (fits(best.bytes)) return best;
    // A requested quality of 10 or less leaves no lower quality to try.
    if (low == high) return std::nullopt;
    best = {encodeAt(low), low};
    if (!fits(best.bytes)) return std::nullopt;
    // Quality `low` fits and `high` does not; the first quality that does not fit lies in (low, high].
    while (high - low > 1) {
        // With low 10 and high 92, the first middle is 51.
        const int middle = low + (high - low) / 2;
        ByteBuffer bytes = encodeAt(middle);
        if (bytes.empty()) return std::nullopt;
        if (fits(bytes)) {
            low = middle;
            best = {std::move(bytes), middle};
        } else {
            high = middle;
        }
    }
    return best;
}

}  // namespace tavrel
