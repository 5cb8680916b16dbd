// Tiny files whose headers claim billions of pixels must be refused before anything that size is
// allocated, and the largest canvas must give its picture or nothing, never bring the process down.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "decode_fixtures.h"
#include "image/bitmap.h"
#include "image/decode.h"
#include "image/drawing_surface.h"

namespace tavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FixtureWriter;

// A PNG signature, an IHDR claiming 100000 x 100000 truecolour with a valid CRC, and an empty IDAT
// (an empty zlib stream) and IEND.
Bytes pngBomb() { return test::makeRawPng(100000, 100000, 8, 2, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}); }

// A GIF whose logical screen and only image are both 65535 x 65535.
Bytes gifBomb() {
    FixtureWriter out;
    out.bytes({'G', 'I', 'F', '8', '9', 'a'});
    out.u16(65535).u16(65535);   // screen width, height
    out.u8(0x80).u8(0).u8(0);    // global colour table of 2 entries, background index, aspect ratio
    out.bytes({0, 0, 0, 255, 255, 255});
    out.u8(0x2C);                // image descriptor
    out.u16(0).u16(0);           // left, top
    out.u16(65535).u16(65535);   // width, height
    out.u8(0);                   // no local table, not interlaced
    out.u8(2);                   // LZW minimum code size
    out.bytes({2, 0x4C, 0x01, 0});  // clear, 0, end
    out.u8(0x3B);                // trailer
    return out.take();
}

// A 24-bit BMP claiming 1,000,000 x 1,000,000 pixels and carrying none.
Bytes bmpBomb() {
    FixtureWriter out;
    out.bytes({'B', 'M'});
    out.u32(54).u32(0).u32(54);       // file size (as the header says), reserved, pixel offset
    out.u32(40);                      // info header size
    out.u32(1000000).u32(1000000);    // width, height (bottom-up)
    out.u16(1).u16(24);               // planes, bits a pixel
    out.u32(0).u32(0);                // no compression, image size (may be 0 uncompressed)
    out.u32(2835).u32(2835);          // resolutions
    out.u32(0).u32(0);                // colours used, important
    return out.take();
}

// An 8-bit PCX whose xmax and ymax are `corner` and a few data bytes. The header's coordinates
// are signed 16-bit, so 65535 reads as -1 (an empty picture) and 32767 is the largest claim.
Bytes pcxBomb(std::uint16_t corner) {
    FixtureWriter out;
    out.bytes({10, 5, 1, 8});         // maker, version 5, RLE, 8 bits a pixel
    out.u16(0).u16(0);                // xmin, ymin
    out.u16(corner).u16(corner);      // xmax, ymax
    out.u16(72).u16(72);              // dpi
    out.zeros(48);                    // 16-colour palette
    out.u8(0).u8(1);                  // reserved, one plane
    out.u16(32766);                   // bytes a line (even, the most the signed field holds)
    out.u16(1);                       // palette is colour
    out.zeros(128 - out.size());      // rest of the header
    out.bytes({0xC1, 0x00, 0xC1, 0x00});
    return out.take();
}

TEST(Bombs, HeadersClaimingHugeSizesAreRefusedWithoutTakingMemory) {
    struct Case {
        const char* name;
        Bytes file;
        DecodeFailure expected;
    };
    const Case cases[] = {
        {"png 100000 x 100000", pngBomb(), DecodeFailure::TooLarge},
        {"gif 65535 x 65535", gifBomb(), DecodeFailure::TooLarge},
        {"bmp 1000000 x 1000000 at 24 bit", bmpBomb(), DecodeFailure::TooLarge},
        {"pcx xmax/ymax 32767 at 8 bit", pcxBomb(32767), DecodeFailure::TooLarge},
        {"pcx xmax/ymax 65535 (-1) at 8 bit", pcxBomb(65535), DecodeFailure::Corrupt},
    };
    const long before = peakResidentKiB();
    ASSERT_GT(before, 0) << "no VmHWM in /proc/self/status";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.file.size(), 256u);  // the whole claim sits in a few bytes
        DecodeFailure why = DecodeFailure::None;
        EXPECT_FALSE(decodeImage(c.file, &why).has_value());
        EXPECT_EQ(why, c.expected) << decodeFailureName(why);
    }
    // A refused header must not have touched a block of its claimed size on the way.
    EXPECT_LE(peakResidentKiB() - before, 4 * 1024);
}

#if defined(__SANITIZE_ADDRESS__)
#define TAVREL_BOMBS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVREL_BOMBS_UNDER_ASAN 1
#endif
#endif

TEST(Bombs, TheLargestCanvasGivesItsPictureOrNothing) {
#ifdef TAVREL_BOMBS_UNDER_ASAN
    // The canvas and its BMP together take about 7.5 GB; under the address sanitizer its shadow
    // and poisoning add more on a shared machine, so only the plain build tries it.
    GTEST_SKIP() << "the full-size canvas is tried only without the address sanitizer";
#else
    constexpr std::int32_t kSide = DrawingSurface::kMaxSize;
    DrawingSurface surface{16, 16, pixelFromColorRef(kDefaultButtonFace), StretchMode::Halftone};
    surface.setWidth(kSide);
    surface.setHeight(kSide);
    EXPECT_EQ(surface.width(), kSide);
    EXPECT_EQ(surface.height(), kSide);
    const ByteBuffer bmp = surface.grabImage(0, 0);
    if (bmp.empty()) {
        std::printf("no memory for the full-size canvas: empty result\n");
        return;
    }
    // The drawable store lies inside the one-pixel edge; rows are padded to 4 bytes.
    const std::int32_t inner = kSide - 2;
    const std::uint64_t row = (static_cast<std::uint64_t>(inner) * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), 54 + row * static_cast<std::uint64_t>(inner));
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    auto le32 = [&bmp](std::size_t at) {
        return static_cast<std::int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
                                         static_cast<std::uint32_t>(bmp[at + 3]) << 24);
    };
    EXPECT_EQ(le32(18), inner);
    EXPECT_EQ(le32(22), inner);
#endif
}

}  // namespace
}  // namespace tavrel
