// PCX decoding (8-bit with its palette, 1-bit), on tiny files built here and on the third-party
// corpus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corpus_files.h"
#include "image/decode.h"
#include "image/pcx.h"

namespace tavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------------
// PCX

struct PcxPlan {
    std::uint8_t version = 5;
    std::uint8_t encoding = 1;
    std::uint8_t bitsPerPixel = 8;
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::uint8_t planes = 1;
    std::int16_t bytesPerLine = 0;
};

Bytes pcxFile(const PcxPlan& s, const Bytes& data) {
    Bytes f(128, 0);
    f[0] = 0x0A;  // manufacturer
    f[1] = s.version;
    f[2] = s.encoding;
    f[3] = s.bitsPerPixel;
    auto put16 = [&](std::size_t at, std::int16_t v) {
        f[at] = static_cast<std::uint8_t>(v);
        f[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    };
    put16(4, s.xMin);
    put16(6, s.yMin);
    put16(8, s.xMax);
    put16(10, s.yMax);
    f[65] = s.planes;
    put16(66, s.bytesPerLine);
    f.resize(128 + data.size());
    std::copy(data.begin(), data.end(), f.begin() + 128);
    return f;
}

Bytes pcxRow(const DecodedImage& image, std::size_t y) {
    const auto* row = image.pixels.data() + y * image.stride;
    return Bytes(row, row + image.stride);
}

TEST(PcxDecode, EightBitWithPaletteAndRuns) {
    Bytes data = {
        0xC3, 0x05,        // row 0: a run of three 5s
        0xC0,              // then 0xC0 alone is a literal
        0xC1, 0xC0,        // row 1: a run of one 0xC0
        0x07, 0x08, 0x09,  // then three literals
        0x0C,              // palette marker
    };
    for (int i = 0; i < 256; ++i) data.insert(data.end(), {std::uint8_t(i), std::uint8_t(i + 1), std::uint8_t(i + 2)});
    const auto image = decodePcx(pcxFile({.xMax = 3, .yMax = 1, .bytesPerLine = 4}, data));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind, ImageKind::Pcx8);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->format, PixelFormat::Indexed8);
    EXPECT_EQ(image->stride, 4u);
    EXPECT_EQ(image->pixels.size(), 2u * 4);
    EXPECT_EQ(pcxRow(*image, 0), (Bytes{5, 5, 5, 0xC0}));
    EXPECT_EQ(pcxRow(*image, 1), (Bytes{0xC0, 7, 8, 9}));
    ASSERT_EQ(image->palette.size(), 256u);
    EXPECT_EQ(image->palette[10], 0x000A0B0Cu);  // red 10, green 11, blue 12
}

TEST(PcxDecode, OneBitRowsAtEvenStrides) {
    // 10 pixels wide: 2 bytes a row, stride 2. 17 wide: 3 bytes, stride 4.
    const auto narrow = decodePcx(
        pcxFile({.version = 3, .bitsPerPixel = 1, .xMax = 9, .yMax = 1, .bytesPerLine = 2}, {0xAA, 0xC0, 0xC2, 0xFF}));
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->kind, ImageKind::Pcx1);
    EXPECT_EQ(narrow->format, PixelFormat::Mono1);
    EXPECT_EQ(narrow->stride, 2u);
    EXPECT_EQ(narrow->palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));  // black 0 bits, white 1 bits
    EXPECT_EQ(narrow->pixels, (Bytes{0xAA, 0xC0, 0xFF, 0xFF}));

    const auto wide =
        decodePcx(pcxFile({.bitsPerPixel = 1, .xMin = 10, .yMin = 10, .xMax = 26, .yMax = 11, .bytesPerLine = 4},
                          {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 17);
    EXPECT_EQ(wide->height, 2);
    EXPECT_EQ(wide->stride, 4u);
    EXPECT_EQ(wide->pixels, (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));  // the fourth byte of each row stays 0
}

TEST(PcxDecode, MisfitDataStaysInsideTheBlock) {
    struct Case {
        const char* name;
        PcxPlan plan;
        Bytes data;
        std::size_t stride;
        std::vector<Bytes> rows;
        std::uint32_t colour0;
    };
    const Case cases[] = {
        // A run longer than the row: bytes up to the stride are kept, the rest dropped, not carried.
        {"run crosses the row end",
         {.xMax = 1, .yMax = 1, .bytesPerLine = 2},
         {0xC6, 7, 1, 2},
         4,
         {{7, 7, 7, 7}, {1, 2, 0, 0}},
         0},
        // Data ends in row 0: later rows stay 0 and no palette is found.
        {"data ends early",
         {.xMax = 3, .yMax = 2, .bytesPerLine = 4},
         {9, 9},
         4,
         {{9, 9, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         0},
        // Bytes-per-line below the width: rows still as wide as the width.
        {"bytes-per-line below width",
         {.xMax = 5, .yMax = 1, .bytesPerLine = 1},
         {0xC9, 3, 4},
         8,
         {{3, 3, 3, 3, 3, 3, 3, 3}, {4, 0, 0, 0, 0, 0, 0, 0}},
         0},
        // Three planes: only the first plane's bytes per row; stride counts all planes.
        {"three planes",
         {.xMax = 1, .yMax = 0, .planes = 3, .bytesPerLine = 2},
         {1, 2, 3, 4, 5, 6},
         8,
         {{1, 2, 0, 0, 0, 0, 0, 0}},
         0},
        // The palette cut short: complete entries only.
        {"palette cut short",
         {.xMax = 0, .yMax = 0, .bytesPerLine = 1},
         {1, 0x0C, 10, 20, 30, 40},
         4,
         {{1, 0, 0, 0}},
         0x000A141E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodePcx(pcxFile(c.plan, c.data));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->stride, c.stride);
        ASSERT_EQ(image->pixels.size(), c.stride * c.rows.size());
        for (std::size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(pcxRow(*image, y), c.rows[y]);
        EXPECT_EQ(image->palette.at(0), c.colour0);
        EXPECT_EQ(image->palette.at(1), 0u);
    }
}

TEST(PcxDecode, Refusals) {
    const PcxPlan ok = {.xMax = 1, .yMax = 1, .bytesPerLine = 2};
    auto with = [&](auto change) {
        PcxPlan s = ok;
        change(s);
        return pcxFile(s, {1, 2, 3, 4});
    };
    Bytes badManufacturer = pcxFile(ok, {1});
    badManufacturer[0] = 0x0B;
    struct Case {
        const char* name;
        Bytes file;
        DecodeFailure failure;
    };
    const Case cases[] = {
        {"128 bytes", pcxFile(ok, {}), DecodeFailure::Truncated},
        {"manufacturer", badManufacturer, DecodeFailure::BadSignature},
        {"encoding 0", with([](PcxPlan& s) { s.encoding = 0; }), DecodeFailure::BadSignature},
        {"version 6", with([](PcxPlan& s) { s.version = 6; }), DecodeFailure::BadSignature},
        {"xMax below xMin", with([](PcxPlan& s) {
             s.xMin = 5;
             s.xMax = 3;
         }),
         DecodeFailure::Corrupt},
        {"yMax below yMin", with([](PcxPlan& s) {
             s.yMin = 1;
             s.yMax = -1;
         }),
         DecodeFailure::Corrupt},
        {"4 bits a pixel", with([](PcxPlan& s) { s.bitsPerPixel = 4; }), DecodeFailure::Unsupported},
        {"1 bit in 4 planes", with([](PcxPlan& s) {
             s.bitsPerPixel = 1;
             s.planes = 4;
         }),
         DecodeFailure::Unsupported},
        {"bytes-per-line 0", with([](PcxPlan& s) { s.bytesPerLine = 0; }), DecodeFailure::Corrupt},
        {"bytes-per-line negative", with([](PcxPlan& s) { s.bytesPerLine = -4; }), DecodeFailure::Corrupt},
        {"8 bits in 0 planes", with([](PcxPlan& s) { s.planes = 0; }), DecodeFailure::Corrupt},
        {"65536 x 65536", with([](PcxPlan& s) {
             s.xMin = s.yMin = -32768;
             s.xMax = s.yMax = 32767;
         }),
         DecodeFailure::TooLarge},
        {"1-bit 65536 x 65536", with([](PcxPlan& s) {
             s.bitsPerPixel = 1;
             s.xMin = s.yMin = -32768;
             s.xMax = s.yMax = 32767;
         }),
         DecodeFailure::TooLarge},
        // 32767 x 255 bytes a row, 32768 rows: far past the cap although the width is 1.
        {"huge bytes-per-line", with([](PcxPlan& s) {
             s.bytesPerLine = 32767;
             s.planes = 255;
             s.yMax = 32767;
         }),
         DecodeFailure::TooLarge},
    };
    ASSERT_TRUE(decodePcx(pcxFile(ok, {1, 2, 3, 4})));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodePcx(c.file);
        EXPECT_FALSE(image);
        EXPECT_EQ(image.why, c.failure) << decodeFailureName(image.why);
    }
    // A negative version byte passes the "at most 5" check.
    EXPECT_TRUE(decodePcx(with([](PcxPlan& s) { s.version = 0x85; })));
}

// ---------------------------------------------------------------------------------------------
// Third-party corpus

// Every file decodes or refuses without a sanitizer finding; a few known results are checked.
TEST(PcxCorpus, EveryPcxDecodesOrRefusesCleanly) {
    struct Known {
        const char* file;
        bool decodes;
        std::int32_t width, height;
    };
    const Known known[] = {
        {"pcx/marbles.pcx", true, 143, 101},
        {"pcx/odd_stride.pcx", true, 371, 150},
        {"pcx/CGA_BW.PCX", true, 640, 200},
        {"pcx/CGA_FSD.PCX", false, 0, 0},  // 2 bits a pixel
    };
    std::map<std::string, std::pair<bool, std::pair<std::int32_t, std::int32_t>>> results;
    for (const char* folder : {"pcx"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus / folder)) {
            if (!entry.is_regular_file() || entry.path().string().find("_expected") != std::string::npos) continue;
            const Bytes bytes = readFile(entry.path());
            const auto image = decodePcx(bytes);
            const std::string name = std::filesystem::relative(entry.path(), kCorpus).string();
            results[name] = {image.value.has_value(), image ? std::pair{image->width, image->height} : std::pair{0, 0}};
        }
    }
    ASSERT_GT(results.size(), 15u);
    for (const Known& k : known) {
        SCOPED_TRACE(k.file);
        ASSERT_TRUE(results.count(k.file));
        EXPECT_EQ(results[k.file].first, k.decodes);
        EXPECT_EQ(results[k.file].second, std::pair(k.width, k.height));
    }
}

std::uint64_t fnv1a(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

// Decoded PCX pictures as RGB rows, each pixel's colour from the picture's palette.
Bytes pcxAsRgb(const DecodedImage& image) {
    Bytes rgb;
    const std::size_t width = image.width;
    const std::size_t height = image.height;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* row = image.pixels.data() + y * image.stride;
            const std::size_t index =
                image.format == PixelFormat::Mono1 ? (row[x / 8] >> (7 - x % 8)) & 1 : std::size_t{row[x]};
            const std::uint32_t colour = image.palette.at(index);
            rgb.insert(rgb.end(), {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)});
        }
    return rgb;
}

// Hashes of the RGB bytes of the reference renderings shipped with the corpus (pcx/_expected).
TEST(PcxCorpus, MatchesTheReferenceRenderings) {
    const std::pair<const char*, std::uint64_t> files[] = {
        {"CGA_BW.PCX", 0x8114fa192958a71au},    // 1 bit
        {"gmarbles.pcx", 0xf4717f69cca1def5u},  // 8 bits with the palette at the end
    };
    for (const auto& [name, hash] : files) {
        SCOPED_TRACE(name);
        const auto image = decodePcx(readFile(kCorpus / "pcx" / name));
        ASSERT_TRUE(image);
        EXPECT_EQ(fnv1a(pcxAsRgb(*image)), hash);
    }
}

}  // namespace
}  // namespace tavrel
