#pragma once
// Resampling a fractional window of a picture to an exact size: area averaging along an axis that
// shrinks, Lanczos-3 along one that grows, each axis from a table of contributors built once.

#include <cstdint>
#include <vector>

#include "image/stretch.h"

namespace tavrel {

// A part of a source picture in source pixels; its edges may fall inside pixels.
struct SourceWindow {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const SourceWindow&) const = default;
};

// Every target pixel's weights along one axis sum to exactly this.
inline constexpr std::int32_t kContributorUnit = 1 << 16;

// Which source pixels make each target pixel of one axis, and how much. Pixel centres lie at
// i + 0.5. A target of at most the window's length averages the exact overlaps of the source pixels
// with its interval; a longer one takes Lanczos-3 weights around its centre. Reads past the
// source's edges fold onto the edge pixel. Weights are fixed point in kContributorUnit.
struct Contributors {
    std::int32_t targetCount = 0;
    std::int32_t sourceMin = 0;  // source pixels [sourceMin, sourceEnd) are all that is read
    std::int32_t sourceEnd = 0;
    bool negative = false;       // some weight is below zero (Lanczos lobes)
    std::vector<std::int32_t> sourceFirst;
    std::vector<std::int32_t> sourceCount;
    std::vector<std::uint32_t> weightStart;
    std::vector<std::int32_t> weights;
};

// The table for `targetSize` pixels over [windowStart, windowStart + windowLength) of a source of
// `sourceSize` pixels. False (and an empty table) when the sizes are not positive, the window is
// not inside the source, or memory is short.
bool buildContributors(Contributors& axis, std::int32_t sourceSize, double windowStart, double windowLength,
                       std::int32_t targetSize);

// Resamples `window` of `source` onto the whole of `target`. False when the window is not inside
// the source or memory is short.
bool resampleWindow(const PixelRows& target, const StretchSource& source, const SourceWindow& window);

}  // namespace tavrel
