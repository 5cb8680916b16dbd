/*
 * Resamples a fractional window of a picture to an exact target size, one axis at a time. For each
 * target pixel of an axis, buildContributors lists a run of source pixels with fixed-point weights
 * that sum to kContributorUnit: exact area overlaps when shrinking, Lanczos-3 taps when growing.
 * resampleWindow builds both axes. When no weight is negative, the tables go to stretchWithAxes.
 * Otherwise resampleSigned runs the two passes itself, and threads split the target rows by taking
 * bands from a shared counter.
 */
#include "image/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <thread>

#include "image/memory_check.h"

namespace tavrel {

namespace {

// A window edge this close to a whole pixel is taken to be on it, so an integer window gives
// integer overlaps whatever the rounding of its arithmetic.
constexpr double kEdgeSlack = 1e-9;
// The kernel reaches three source pixels either side of a centre, so a growing target pixel has
// six taps.
constexpr int kLanczosLobes = 3;
// Below this many target pixels a second thread costs more than it saves.
constexpr std::uint64_t kParallelPixels = std::uint64_t{1} << 18;
constexpr unsigned kMaxThreads = 8;

// Computes sinc(x) times sinc(x/3), which is 1 at zero and 0 from three on. At x = 1.5, px is
// about 4.712, sin(px) is -1 and sin(px/3) is 1. That gives 3 * -1 / 22.2, about -0.135: a
// negative lobe.
double lanczos3(double x) {
    x = std::fabs(x);
    // Near zero the formula divides zero by zero; its limit there is 1.
    if (x < 1e-12) return 1.0;
    if (x >= kLanczosLobes) return 0.0;
    const double px = std::numbers::pi * x;
    return kLanczosLobes * std::sin(px) * std::sin(px / kLanczosLobes) / (px * px);
}

// Fixed-point weights of one target pixel that sum to exactly the unit: each rounded, and what the
// rounding lost or gained given to the largest, where it matters least.
void quantise(const std::vector<double>& exact, std::vector<std::int32_t>& out) {
    // Weights are divided by their own total, so taps that do not sum to 1 still end at the unit.
    double total = 0;
    for (double w : exact) total += w;
    std::int64_t sum = 0;
    std::size_t largest = 0;
    const std::size_t first = out.size();
    for (std::size_t k = 0; k < exact.size(); ++k) {
        // Example: overlaps 1, 1 and 0.5 (total 2.5) round to 26214, 26214 and 13107, which sum to
        // 65535. The missing 1 goes to index 0, because a later equal weight is not larger.
        const auto w = static_cast<std::int32_t>(std::lround(exact[k] / total * kContributorUnit));
        out.push_back(w);
        sum += w;
        if (exact[k] > exact[largest]) largest = k;
    }
    out[first + largest] += static_cast<std::int32_t>(kContributorUnit - sum);
}

// Example: 3.0000000000004 becomes 3, so pixel 3 gets no sliver of overlap from arithmetic noise.
double snapped(double edge) {
    const double whole = std::round(edge);
    return std::fabs(edge - whole) < kEdgeSlack ? whole : edge;
}

}  // namespace

bool buildContributors(Contributors& axis, std::int32_t sourceSize, double windowStart, double windowLength,
                       std::int32_t targetSize) {
    // The table is cleared first, so every false return leaves it empty.
    axis = Contributors{};
    // The comparisons are written negated so that NaN bounds are refused as well.
    if (sourceSize <= 0 || targetSize <= 0 || !(windowLength > 0) || !(windowStart >= -kEdgeSlack) ||
        !(windowStart + windowLength <= sourceSize + kEdgeSlack)) {
        return false;
    }
    const double step = windowLength / targetSize;  // source pixels a target pixel spans
    // A step of exactly 1 counts as shrinking. A 1:1 window on whole pixels therefore takes one
    // source pixel of weight one and never goes through Lanczos.
    const bool enlarging = step < 1.0;
    const auto count = static_cast<std::size_t>(targetSize);
    // Shrinking, each source pixel falls in at most two target pixels; growing, each target pixel
    // reads 2 * lobes source pixels.
    const std::uint64_t expected =
        enlarging ? count * 2 * kLanczosLobes : std::min<std::uint64_t>(count * (static_cast<std::uint64_t>(step) + 2), 2 * (static_cast<std::uint64_t>(sourceSize) + count));
    // The 12 bytes per target pixel are the three per-target vectors of four-byte entries. The
    // weights estimate only sizes the reservation; the vector still grows past it if needed.
    if (!memoryAvailableFor(expected * sizeof(std::int32_t) + count * 12)) return false;
    try {
        axis.weights.reserve(expected);
        axis.sourceFirst.resize(count);
        axis.sourceCount.resize(count);
        axis.weightStart.resize(count);
        std::vector<double> exact;
        std::int32_t sourceMin = sourceSize;
        std::int32_t sourceEnd = 0;
        for (std::size_t t = 0; t < count; ++t) {
            std::int64_t first = 0;
            exact.clear();
            if (!enlarging) {
                // Example: a window of 10 pixels from 0.5 onto 4 targets gives a step of 2.5.
                // Target 1 spans [3, 5.5), so first is 3 and end is 6, with overlaps 1, 1 and 0.5.
                const double low = std::clamp(snapped(windowStart + static_cast<double>(t) * step), 0.0, double(sourceSize));
                const double high =
                    std::clamp(snapped(windowStart + static_cast<double>(t + 1) * step), low, double(sourceSize));
                // first is held below sourceSize, so a low edge clamped onto the source's end
                // still names the last pixel.
                first = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(low)), sourceSize - 1);
                // end is at least first + 1, so exact always holds an entry for the front() checks
                // below.
                const auto end = std::max<std::int64_t>(first + 1, static_cast<std::int64_t>(std::ceil(high)));
                for (std::int64_t j = first; j < end; ++j) {
                    exact.push_back(std::max(0.0, std::min(double(j + 1), high) - std::max(double(j), low)));
                }
                // Edges on whole pixels can leave empty overlaps at either end.
                while (exact.size() > 1 && exact.back() <= 0) exact.pop_back();
                // Dropping a leading zero moves first on, so sourceFirst stays on the first pixel
                // that counts.
                while (exact.size() > 1 && exact.front() <= 0) {
                    exact.erase(exact.begin());
                    ++first;
                }
                // A window edge clamped onto the source's end can leave nothing: the edge pixel then.
                if (exact.front() <= 0) exact.assign(1, 1.0);
            } else {
                // Gives the target centre in source coordinates, less half a pixel so that whole
                // numbers fall on source centres. Example: a window of 0 to 2 onto 4 targets has
                // step 0.5, so target 0 has centre -0.25 and nearest -1. Its taps from -3 to 2
                // fold onto pixels 0 and 1.
                const double centre = windowStart + (static_cast<double>(t) + 0.5) * step - 0.5;
                const auto nearest = static_cast<std::int64_t>(std::floor(centre));
                const std::int64_t low = std::max<std::int64_t>(nearest - kLanczosLobes + 1, 0);
                const std::int64_t high = std::min<std::int64_t>(nearest + kLanczosLobes, sourceSize - 1);
                first = std::min(low, std::int64_t{sourceSize - 1});
                const std::int64_t last = std::max(high, first);
                // There is one entry per pixel from first to last. Taps outside are clamped onto
                // the nearer edge pixel, so their weight is added there, not lost.
                exact.assign(static_cast<std::size_t>(last - first + 1), 0.0);
                for (std::int64_t j = nearest - kLanczosLobes + 1; j <= nearest + kLanczosLobes; ++j) {
                    const std::int64_t at = std::clamp<std::int64_t>(j, first, last);
                    exact[static_cast<std::size_t>(at - first)] += lanczos3(static_cast<double>(j) - centre);
                }
            }
            // Each target pixel's weights are a slice of the shared vector, starting at this index
            // and sourceCount long.
            axis.weightStart[t] = static_cast<std::uint32_t>(axis.weights.size());
            quantise(exact, axis.weights);
            axis.sourceFirst[t] = static_cast<std::int32_t>(first);
            axis.sourceCount[t] = static_cast<std::int32_t>(exact.size());
            // sourceMin and sourceEnd bound the source columns any target pixel reads;
            // resampleSigned sizes its row buffers by them.
            sourceMin = std::min(sourceMin, axis.sourceFirst[t]);
            sourceEnd = std::max(sourceEnd, axis.sourceFirst[t] + axis.sourceCount[t]);
        }
        // Lanczos lobes can give negative weights. This flag chooses between the halftone scaler
        // and the signed path.
        axis.negative = std::any_of(axis.weights.begin(), axis.weights.end(), [](std::int32_t w) { return w < 0; });
        axis.targetCount = targetSize;
        axis.sourceMin = sourceMin;
        axis.sourceEnd = sourceEnd;
    } catch (const std::bad_alloc&) {
        axis = Contributors{};
        return false;
    }
    return true;
}

namespace {

// The area weights handed to the one halftone scaler, which keeps them exact through its sums.
AxisWeights axisWeightsOf(Contributors&& axis) {
    // targetFirst is 0 because the tables cover the whole target. The index vectors are moved,
    // while the weights are copied element by element into the AxisWeights type.
    AxisWeights out;
    out.targetFirst = 0;
    out.targetCount = axis.targetCount;
    out.sourceMin = axis.sourceMin;
    out.sourceEnd = axis.sourceEnd;
    out.unit = kContributorUnit;
    out.sourceFirst = std::move(axis.sourceFirst);
    out.sourceCount = std::move(axis.sourceCount);
    out.weightStart = std::move(axis.weightStart);
    out.weights.assign(axis.weights.begin(), axis.weights.end());
    return out;
}

// Holds references only, so a job must not outlive the target, source and tables it names.
struct SignedJob {
    const PixelRows& target;
    const StretchSource& source;
    const Contributors& columns;
    const Contributors& rows;
};

// Target rows [rowFirst, rowEnd): the source rows each needs weighted into one row of sums, then
// the sums weighted along the row. Sums carry the unit twice and are rounded once at the end.
void resampleRowsSigned(const SignedJob& job, std::int32_t rowFirst, std::int32_t rowEnd, std::vector<std::uint8_t>& scratch,
                        std::vector<std::int32_t>& sums) {
    const Contributors& columns = job.columns;
    const Contributors& rows = job.rows;
    const int channels = job.source.channels();
    // Gives the entries in one source row from sourceMin to sourceEnd, channels side by side. Both
    // scratch and sums are indexed this way.
    const std::size_t span = static_cast<std::size_t>(columns.sourceEnd - columns.sourceMin) * channels;
    for (std::int32_t r = rowFirst; r < rowEnd; ++r) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::int32_t* rowWeights = rows.weights.data() + rows.weightStart[r];
        for (std::int32_t k = 0; k < rows.sourceCount[r]; ++k) {
            const std::uint8_t* line =
                job.source.row(rows.sourceFirst[r] + k, columns.sourceMin, columns.sourceEnd, scratch.data());
            const std::int32_t w = rowWeights[k];
            // First pass: each source row the target row needs adds in at its row weight, so every
            // sum still carries one unit.
            for (std::size_t n = 0; n < span; ++n) sums[n] += w * line[n];
        }
        std::uint8_t* out = job.target.first + static_cast<std::ptrdiff_t>(r) * job.target.rowStep;
        for (std::int32_t t = 0; t < columns.targetCount; ++t, out += job.target.pixelBytes) {
            const std::int32_t* columnWeights = columns.weights.data() + columns.weightStart[t];
            const std::int32_t* at = sums.data() + static_cast<std::size_t>(columns.sourceFirst[t] - columns.sourceMin) * channels;
            std::int64_t total[3] = {0, 0, 0};
            for (std::int32_t m = 0; m < columns.sourceCount[t]; ++m, at += channels) {
                // Only three channels are summed. A 4-byte target pixel is packed from them with
                // channel 2 in bits 16 to 23 and nothing above.
                for (int c = 0; c < 3; ++c) total[c] += static_cast<std::int64_t>(columnWeights[m]) * at[c];
            }
            std::uint8_t channel[3];
            for (int c = 0; c < 3; ++c) {
                // Lanczos lobes overshoot at edges: clamped into the byte.
                const std::int64_t value = (total[c] + (std::int64_t{1} << 31)) >> 32;
                channel[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
            }
            if (job.target.pixelBytes == 4) {
                const Pixel p = (Pixel{channel[2]} << 16) | (Pixel{channel[1]} << 8) | channel[0];
                std::memcpy(out, &p, 4);
            } else {
                std::memcpy(out, channel, 3);
            }
        }
    }
}

bool resampleSigned(const PixelRows& target, const StretchSource& source, const Contributors& columns,
                    const Contributors& rows) {
    const int channels = source.channels();
    const std::size_t span = static_cast<std::size_t>(columns.sourceEnd - columns.sourceMin) * channels;
    const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(rows.targetCount)} *
                                 static_cast<std::uint32_t>(columns.targetCount);
    unsigned threads = 1;
    // Example: a 512 x 512 target is exactly 2^18 pixels and goes parallel. The thread count is
    // capped at 8 and at the number of target rows.
    if (pixels >= kParallelPixels) {
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
        threads = std::min(threads, static_cast<unsigned>(rows.targetCount));
    }
    // The five bytes per span entry and thread are one byte of scratch and four of int32 sums.
    if (!memoryAvailableFor(std::uint64_t{threads} * span * 5)) return false;
    struct Buffers {
        std::vector<std::uint8_t> scratch;
        std::vector<std::int32_t> sums;
    };
    std::vector<Buffers> buffers;
    try {
        buffers.resize(threads);
        for (Buffers& b : buffers) {
            b.scratch.resize(span);
            b.sums.resize(span);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const SignedJob job{target, source, columns, rows};
    // Aims at about 16 bands per thread so that faster threads take more. Example: 1000 rows over
    // 4 threads give bands of 15 rows.
    const std::int32_t band = std::max<std::int32_t>(1, rows.targetCount / static_cast<std::int32_t>(threads * 16));
    std::atomic<std::int32_t> nextRow{0};
    const auto takeBands = [&job, &nextRow, band, &rows](Buffers& b) {
        // fetch_add hands out each band once. A thread stops when its band starts past the last
        // row; the counter overshooting then does no harm.
        for (std::int32_t first = nextRow.fetch_add(band); first < rows.targetCount; first = nextRow.fetch_add(band)) {
            resampleRowsSigned(job, first, std::min(first + band, rows.targetCount), b.scratch, b.sums);
        }
    };
    std::vector<std::thread> workers;
    try {
        workers.reserve(buffers.size() - 1);
        // Worker i uses buffers[i] and the calling thread uses buffers[0], so no two threads share
        // scratch or sums.
        for (std::size_t part = 1; part < buffers.size(); ++part) workers.emplace_back(takeBands, std::ref(buffers[part]));
    } catch (const std::exception&) {
        // No thread to be had: the others share the rows.
    }
    // The calling thread takes bands too, so every row is done even if no worker started. join
    // waits for the workers before the buffers they use are destroyed.
    takeBands(buffers[0]);
    for (std::thread& worker : workers) worker.join();
    return true;
}

}  // namespace

bool resampleWindow(const PixelRows& target, const StretchSource& source, const SourceWindow& window) {
    if (!target.first || target.width <= 0 || target.height <= 0) return false;
    if (target.pixelBytes != 3 && target.pixelBytes != 4) return false;
    if (source.channels() != 3 && source.channels() != 4) return false;
    Contributors columns;
    Contributors rows;
    if (!buildContributors(columns, source.width(), window.x, window.width, target.width)) return false;
    if (!buildContributors(rows, source.height(), window.y, window.height, target.height)) return false;
    // A negative weight on either axis sends both axes through the signed path, which clamps the
    // overshoot into bytes.
    if (!columns.negative && !rows.negative) {
        return stretchWithAxes(target, source, axisWeightsOf(std::move(columns)), axisWeightsOf(std::move(rows)));
    }
    return resampleSigned(target, source, columns, rows);
}

}  // namespace tavrel
