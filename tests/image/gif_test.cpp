// GIF (LZW, block reader, still decode, stream) decoding, on tiny pictures built here and on the
// third-party corpus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "image/decode.h"
#include "image/gif.h"
#include "image/lzw.h"
#include "corpus_files.h"

namespace tavrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the value little-endian, low byte first, as GIF stores its 16-bit fields.
void appendU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// ---------------------------------------------------------------------------------------------
// GIF fixtures

// Packs codes least significant bit first and cuts the bytes into sub-blocks of at most 255.
class CodePacker {
public:
    // The code is placed above the bits still waiting and whole bytes are flushed, so fewer than 8
    // bits stay between calls. That leaves room in 64 bits for codes up to 12 bits wide.
    void put(std::uint32_t code, int width) {
        bits_ |= std::uint64_t{code} << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    // The sub-blocks and their zero-length terminator.
    Bytes subBlocks() {
        // A last partial byte is flushed with its unused high bits set to zero.
        if (count_ > 0) bytes_.push_back(static_cast<std::uint8_t>(bits_));
        count_ = 0;
        Bytes out;
        // The bytes are cut into length-prefixed sub-blocks: 600 bytes become blocks of 255, 255
        // and 90.
        for (std::size_t i = 0; i < bytes_.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, bytes_.size() - i);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), bytes_.begin() + i, bytes_.begin() + i + n);
        }
        // A zero-length block ends the data.
        out.push_back(0);
        return out;
    }

private:
    // The complete bytes, before they are cut into sub-blocks.
    Bytes bytes_;
    // Pending bits, lowest first; count_ is how many of them are valid.
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// A plain LZW encoder that tracks the decoder's code width. When its table is full it either sends
// a clear code or, with `deferClear`, goes on with the full table.
Bytes lzwEncode(const Bytes& indices, int minCodeSize, bool deferClear = false) {
    // With minimum code size m, the clear code is 2^m, the end code is 2^m + 1 and the first free
    // code is 2^m + 2. Example: m = 2 gives 4, 5 and 6.
    const std::uint32_t clear = 1u << minCodeSize;
    CodePacker packer;
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> strings;
    int width = minCodeSize + 1;
    std::uint32_t next = clear + 2;    // the encoder's next free code
    // After a clear, a decoder defines nothing on the first code it reads and one entry on each
    // later code, so its count trails the encoder's by one string.
    std::uint32_t decoderNext = next;  // the decoder's, one string behind
    bool first = true;
    auto emit = [&](std::uint32_t code) {
        packer.put(code, width);
        // The count stops at 4096, the 12-bit limit, so a deferred clear never widens the codes
        // further.
        if (!first && decoderNext < 4096) ++decoderNext;
        first = false;
        // The width grows once the decoder's next code no longer fits. Example, m = 2: decoderNext
        // is 6 after the clear, 7 after the second code and 8 after the third, and 8 = 2^3 moves
        // the width from 3 to 4.
        if (decoderNext == (1u << width) && width < 12) ++width;
    };
    // A clear is written at the current width before the width falls back, since the decoder reads
    // the clear at the old width.
    auto reset = [&] {
        packer.put(clear, width);
        strings.clear();
        width = minCodeSize + 1;
        next = decoderNext = clear + 2;
        first = true;
    };
    // Every stream starts with a clear code.
    reset();
    // This reads the first index with at(), so an empty input throws instead of producing a
    // stream.
    std::uint32_t prefix = indices.at(0);
    for (std::size_t i = 1; i < indices.size(); ++i) {
        // This is greedy matching: the current string grows while prefix plus the next index is
        // already in the table.
        const auto found = strings.find({prefix, indices[i]});
        if (found != strings.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        // A new string is added only while codes remain below 4096. At the limit the encoder
        // clears, or with deferClear it keeps emitting codes from the full table.
        if (next < 4096) {
            strings.emplace(std::pair(prefix, indices[i]), next++);
        } else if (!deferClear) {
            reset();
        }
        prefix = indices[i];
    }
    // The last pending string is flushed, then the end code follows at the width the decoder
    // expects.
    emit(prefix);
    packer.put(clear + 1, width);
    return packer.subBlocks();
}

struct Rgb {
    std::uint8_t r, g, b;
};

// Colour table bytes padded to the 2^(n+1) entries that its size bits n can express.
std::pair<std::uint8_t, Bytes> colourTable(const std::vector<Rgb>& colours) {
    // This finds the smallest n with 2^(n + 1) entries holding all colours: 4 colours give n = 1,
    // 5 give n = 2 (8 entries, 3 of them black) and 16 give n = 3.
    std::uint8_t sizeBits = 0;
    while ((2u << sizeBits) < colours.size()) ++sizeBits;
    Bytes table;
    for (std::size_t i = 0; i < (2u << sizeBits); ++i) {
        const Rgb c = i < colours.size() ? colours[i] : Rgb{0, 0, 0};
        table.insert(table.end(), {c.r, c.g, c.b});
    }
    // The high bit marks a table as present and the low three bits hold n. The same layout serves
    // the screen descriptor and the image descriptor.
    return {static_cast<std::uint8_t>(0x80 | sizeBits), table};
}

// This writes the signature and the logical screen descriptor, plus the global table when colours
// are given.
Bytes gifHeader(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& global) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    appendU16(out, width);  // logical screen
    appendU16(out, height);
    if (global.empty()) {
        // Packed byte 0 means no global table; the background index and aspect ratio are 0.
        out.insert(out.end(), {0x00, 0, 0});  // no global table, background, aspect
    } else {
        auto [packed, table] = colourTable(global);
        out.insert(out.end(), {packed, 0, 0});
        out.insert(out.end(), table.begin(), table.end());
    }
    return out;
}

// In the packed byte, disposal takes bits 2..4 and the transparency flag bit 0. The delay and the
// transparent index follow, then the block terminator.
void addGraphicControl(Bytes& out, std::uint8_t disposal, bool transparent, std::uint8_t index, std::uint16_t delay) {
    out.insert(out.end(), {0x21, 0xF9, 0x04});  // extension, label, block size
    out.push_back(static_cast<std::uint8_t>((disposal << 2) | (transparent ? 1 : 0)));
    appendU16(out, delay);
    out.insert(out.end(), {index, 0x00});  // transparent index, terminator
}

// One image to write. It is a 2-bit code size, uninterlaced and without a local table unless
// fields say otherwise; an empty local list means no local table.
struct GifImagePlan {
    std::uint16_t left = 0, top = 0, width = 0, height = 0;
    Bytes indices{};  // rows top-down as shown
    std::vector<Rgb> local{};
    bool interlaced = false;
    int minCodeSize = 2;
};

// Interlaced files store rows 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then 1, 3, ...
std::vector<std::size_t> interlacedRowOrder(std::size_t height) {
    std::vector<std::size_t> order;
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (std::size_t y = start; y < height; y += step) order.push_back(y);
    return order;
}

// This writes the image descriptor, the optional local table and the LZW data of the planned
// indices.
void addImage(Bytes& out, const GifImagePlan& image) {
    out.push_back(0x2C);
    appendU16(out, image.left);
    appendU16(out, image.top);
    appendU16(out, image.width);
    appendU16(out, image.height);
    // Bit 0x40 of the descriptor's packed byte marks interlacing.
    std::uint8_t packed = image.interlaced ? 0x40 : 0x00;
    Bytes table;
    if (!image.local.empty()) {
        auto [localPacked, localTable] = colourTable(image.local);
        packed |= localPacked;
        table = localTable;
    }
    out.push_back(packed);
    out.insert(out.end(), table.begin(), table.end());
    Bytes fileOrder = image.indices;
    // Interlaced plans are given top-down, so their rows are rearranged into file order before
    // encoding; indices must hold width * height entries.
    if (image.interlaced) {
        fileOrder.clear();
        for (std::size_t y : interlacedRowOrder(image.height))
            fileOrder.insert(fileOrder.end(), image.indices.begin() + y * image.width,
                             image.indices.begin() + (y + 1) * image.width);
    }
    // The minimum code size byte comes before the sub-blocks and must match the size given to the
    // encoder.
    out.push_back(static_cast<std::uint8_t>(image.minCodeSize));
    const Bytes data = lzwEncode(fileOrder, image.minCodeSize);
    out.insert(out.end(), data.begin(), data.end());
}

// The indices of a still GIF's first image, row after row.
Bytes gifRows(const DecodedImage& image) {
    // Reads rowsWidth indices from each row and steps by stride, so any padding past the image's
    // width is left out.
    Bytes rows;
    for (std::int32_t y = 0; y < image.rowsHeight; ++y) {
        const auto* row = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        rows.insert(rows.end(), row, row + image.rowsWidth);
    }
    return rows;
}

// Red, green, blue and white fill a 2-bit table exactly, so no padding is needed.
const std::vector<Rgb> kFourColours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// ---------------------------------------------------------------------------------------------
// LZW unit

class CollectingSink final : public LzwSink {
public:
    // Keeps every index the decoder hands over, in order, across any number of calls.
    void write(const std::uint8_t* indices, std::size_t count) override {
        out.insert(out.end(), indices, indices + count);
    }
    Bytes out;
};

struct LzwRun {
    LzwResult result;
    Bytes out;
};
// The decoder gets a scratch table of exactly kLzwTableBytes. Whatever it wrote before stopping is
// returned along with the result, so partial output can be checked after failures.
LzwRun runLzw(const Bytes& subBlocks, int minCodeSize) {
    Bytes table(kLzwTableBytes);
    CollectingSink sink;
    const LzwResult result = decodeLzw(subBlocks, minCodeSize, table, sink);
    return {result, sink.out};
}

TEST(Lzw, RoundTripsThroughEveryTableState) {
    // Pseudo-random indices with runs of repeats fill the 4,096-entry table several times over.
    Bytes pixels(60000);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The generator advances only every third index, so values repeat in runs of three and
        // give LZW strings to match.
        if (i % 3 == 0) seed = seed * 1103515245u + 12345u;
        // Only values 0..3 are produced, which are legal for every code size tried.
        pixels[i] = static_cast<std::uint8_t>((seed >> 16) % 4);
    }
    // If the table never filled, the two encodings would match and the deferred-clear path would
    // go untested.
    ASSERT_NE(lzwEncode(pixels, 2, false), lzwEncode(pixels, 2, true)) << "the table never filled";
    for (bool deferClear : {false, true}) {
        // Sizes 2, 3 and 8 start the codes at 3, 4 and 9 bits, so each width schedule is exercised
        // up to 12 bits.
        for (int m : {2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << "m=" << m << " deferClear=" << deferClear);
            const LzwRun run = runLzw(lzwEncode(pixels, m, deferClear), m);
            EXPECT_EQ(run.result, LzwResult::EndCode);
            EXPECT_EQ(run.out, pixels);
        }
    }
}

// This is the case where a code arrives while it is still the next free one: it stands for the
// previous string plus that string's first index.
TEST(Lzw, StringDefinedByItsOwnCode) {
    // m=2: clear 4, end 5. Codes 4, 1, 6, 5: "1", then code 6 = "1" + "1" before it is in the table.
    CodePacker codes;
    // All four codes stay 3 bits wide, because after them the decoder's next free code is 7, below
    // 8.
    for (std::uint32_t c : {4u, 1u, 6u, 5u}) codes.put(c, 3);
    const LzwRun run = runLzw(codes.subBlocks(), 2);
    EXPECT_EQ(run.result, LzwResult::EndCode);
    EXPECT_EQ(run.out, (Bytes{1, 1, 1}));
}

TEST(Lzw, FailuresAndEndings) {
    // m=2 throughout the codes: clear 4, end 5, first free 6, 3 bits wide.
    auto framed = [](std::vector<std::uint32_t> codes) {
        CodePacker packer;
        for (std::uint32_t code : codes) packer.put(code, 3);
        return packer.subBlocks();
    };
    // Eight codes fill exactly three bytes, and each clear keeps the width at 3.
    const Bytes fourOnes = framed({4, 1, 4, 1, 4, 1, 4, 1});
    // The length byte promises 5 bytes but only 3 follow and no terminator, so the decoder runs
    // out mid-block.
    const Bytes cutOff = {5, fourOnes[1], fourOnes[2], fourOnes[3]};  // claims 5 bytes, holds 3

    struct Case {
        const char* name;
        Bytes blocks;
        int minCodeSize;
        LzwResult result;
        Bytes out;
    };
    // Both ways of running out keep the four 1s already decoded and report DataEnded. Anything
    // after an end code, such as the trailing 1 in the third case, is ignored.
    const Case cases[] = {
        {"illegal code right after clear", framed({4, 7}), 2, LzwResult::IllegalCode, {}},
        {"code beyond the next free one", framed({4, 1, 7}), 2, LzwResult::IllegalCode, {1}},
        {"end code ends", framed({4, 3, 5, 1}), 2, LzwResult::EndCode, {3}},
        {"terminator before the end code", fourOnes, 2, LzwResult::DataEnded, {1, 1, 1, 1}},
        {"sub-block longer than the data", cutOff, 2, LzwResult::DataEnded, {1, 1, 1, 1}},
        // m=1: clear 2, end 3; 2 bits wide, 3 bits once the first code is read.
        {"code size 1", {1, 0b0110010, 0}, 1, LzwResult::EndCode, {0}},
        {"code size 0", fourOnes, 0, LzwResult::BadCodeSize, {}},
        {"code size 12", fourOnes, 12, LzwResult::BadCodeSize, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LzwRun run = runLzw(c.blocks, c.minCodeSize);
        EXPECT_EQ(run.result, c.result) << lzwResultName(run.result);
        EXPECT_EQ(run.out, c.out);
    }
    EXPECT_STREQ(lzwResultName(LzwResult::IllegalCode), "illegal code");
}

TEST(Lzw, RefusesATableSpanTooSmall) {
    // The data would decode: byte 0x0C holds clear, then 1. The refusal can therefore only come
    // from the one-byte-short table.
    Bytes table(kLzwTableBytes - 1);
    CollectingSink sink;
    EXPECT_EQ(decodeLzw(Bytes{1, 0x0C, 0}, 2, table, sink), LzwResult::TableTooSmall);
}

// ---------------------------------------------------------------------------------------------
// GIF still decoding

TEST(GifDecode, LayoutWithGlobalTable) {
    // This builds a 3 x 2 image with the global four-colour table, closed by the 0x3B trailer.
    Bytes file = gifHeader(3, 2, kFourColours);
    addImage(file, {.width = 3, .height = 2, .indices = {0, 1, 2, 3, 3, 1}});
    file.push_back(0x3B);

    const auto image = decodeGif(file);
    ASSERT_TRUE(image) << decodeFailureName(image.why);
    EXPECT_EQ(image->kind, ImageKind::Gif);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->format, PixelFormat::Indexed8);
    EXPECT_EQ(image->rowsWidth, 3);                       // the first image
    EXPECT_EQ(image->rowsHeight, 2);
    EXPECT_EQ(image->stride, 3u);
    EXPECT_EQ(image->pixels.size(), 6u);                  // indices only: no decoder table kept
    // The palette always has 256 entries, each holding a colour as 0x00RRGGBB.
    ASSERT_EQ(image->palette.size(), 256u);
    EXPECT_EQ(image->palette[0], 0x00FF0000u);            // red as blue, green, red, 0
    EXPECT_EQ(image->palette[2], 0x000000FFu);            // blue
    EXPECT_EQ(image->palette[4], 0u);                     // past the 4-entry table: unset
    EXPECT_EQ(gifRows(*image), (Bytes{0, 1, 2, 3, 3, 1}));
}

TEST(GifDecode, MainPaths) {
    struct Case {
        const char* name;
        Bytes file;
        std::int32_t width, height;  // the record: logical screen
        Bytes rows;                  // the first image's indices
        std::uint32_t colour1;       // colour entry 1 as stored
    };
    // Each case gives a file, the size expected in the record, the first image's indices and
    // palette entry 1.
    std::vector<Case> cases;
    {
        // Local table wins over the global one.
        Bytes f = gifHeader(2, 1, kFourColours);
        // Entry 1 must come from the local table, {4, 5, 6}, and not the global green.
        addImage(f, {.width = 2, .height = 1, .indices = {1, 0}, .local = {{1, 2, 3}, {4, 5, 6}}});
        f.push_back(0x3B);
        cases.push_back({"local table", f, 2, 1, {1, 0}, 0x00040506});
    }
    {
        // No table at all: every entry stays 0.
        Bytes f = gifHeader(2, 1, {});
        addImage(f, {.width = 2, .height = 1, .indices = {1, 1}});
        f.push_back(0x3B);
        cases.push_back({"no colour table", f, 2, 1, {1, 1}, 0});
    }
    {
        // Ten rows of one pixel each, holding their own row number.
        Bytes rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Indices up to 9 need more than 2 bits, so the image uses code size 4 and a 16-entry
        // table.
        Bytes f = gifHeader(1, 10, std::vector<Rgb>(16, Rgb{7, 7, 7}));
        GifImagePlan plan{.width = 1, .height = 10, .indices = rows, .interlaced = true, .minCodeSize = 4};
        // Rows in file order are 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        ASSERT_EQ(interlacedRowOrder(10), (std::vector<std::size_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
        addImage(f, plan);
        f.push_back(0x3B);
        cases.push_back({"interlaced", f, 1, 10, rows, 0x00070707});
    }
    {
        // An animation: the record takes the logical screen, the block the first image only.
        Bytes f = gifHeader(5, 4, kFourColours);
        // A NETSCAPE2.0 application extension with its one data sub-block and terminator must be
        // skipped as a whole.
        f.insert(f.end(), {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
        addGraphicControl(f, 2, true, 3, 10);
        // This first image is smaller than the screen and offset, yet the record's size must still
        // be the 5 x 4 screen.
        addImage(f, {.left = 1, .top = 1, .width = 3, .height = 2, .indices = {3, 2, 1, 0, 1, 2}});
        f.insert(f.end(), {0x21, 0xFE, 2, 'h', 'i', 0});  // comment
        addImage(f, {.width = 5, .height = 4, .indices = Bytes(20, 2)});
        f.push_back(0x3B);
        // The second image, all 2s, must not reach the rows: only the first image is decoded.
        cases.push_back({"first image of an animation", f, 5, 4, {3, 2, 1, 0, 1, 2}, 0x0000FF00});
    }
    {
        // A plain text extension is skipped with its header and sub-blocks.
        Bytes f = gifHeader(1, 1, kFourColours);
        // A 12-byte plain text header, then a data sub-block holding "ab" and the terminator, all
        // stepped over.
        f.insert(f.end(), {0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 2, 'a', 'b', 0});
        addImage(f, {.width = 1, .height = 1, .indices = {3}});
        f.push_back(0x3B);
        cases.push_back({"plain text skipped", f, 1, 1, {3}, 0x0000FF00});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodeGif(c.file);
        ASSERT_TRUE(image) << decodeFailureName(image.why);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(gifRows(*image), c.rows);
        EXPECT_EQ(image->palette.at(1), c.colour1);
    }
}

TEST(GifDecode, KeepsThePartialImageOfCutData) {
    Bytes file = gifHeader(4, 4, kFourColours);
    // The indices run 1, 2, 3 repeatedly, so a pixel that is never decoded is told apart by
    // reading 0.
    addImage(file, {.width = 4, .height = 4, .indices = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}});
    // Four bytes are cut: the trailer, the sub-block terminator and the last two data bytes.
    file.resize(file.size() - 4);  // the terminator and the last codes, the end code among them, gone
    const auto image = decodeGif(file);
    ASSERT_TRUE(image) << decodeFailureName(image.why);
    const Bytes rows = gifRows(*image);
    // The decoder returns an image instead of failing, and what it managed to decode stays in
    // place.
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(rows[15], 0);  // never decoded
}

TEST(GifDecode, Refusals) {
    const Bytes good = [] {
        Bytes f = gifHeader(2, 2, kFourColours);
        addImage(f, {.width = 2, .height = 2, .indices = {0, 1, 2, 3}});
        f.push_back(0x3B);
        return f;
    }();
    // 13 bytes are the 6-byte signature and the 7-byte screen descriptor; 12 bytes are 4 colours
    // of 3 bytes each.
    const std::size_t firstBlock = 13 + 12;  // header and the 4-entry global table
    // Keeps the good file up to its global table and replaces everything after it with the given
    // blocks.
    auto withBlocks = [&](Bytes blocks) {
        Bytes f(firstBlock + blocks.size());
        std::copy(good.begin(), good.begin() + firstBlock, f.begin());
        std::copy(blocks.begin(), blocks.end(), f.begin() + firstBlock);
        return f;
    };
    // Builds a one-image file with the given image and screen sizes, to test the zero-size and
    // pixel-cap checks.
    auto imageWith = [&](std::uint16_t width, std::uint16_t height, std::uint16_t screenW = 2,
                         std::uint16_t screenH = 2) {
        Bytes f = gifHeader(screenW, screenH, kFourColours);
        f.push_back(0x2C);
        for (std::uint16_t v : {std::uint16_t{0}, std::uint16_t{0}, width, height}) appendU16(f, v);
        // Flags, m = 2, one sub-block holding the codes clear, 3, end; terminator, trailer.
        f.insert(f.end(), {0x00, 2, 2, 0x5C, 0x01, 0, 0x3B});
        return f;
    };
    // A 2 x 2 descriptor without a local table, then code size 2 and codes that refer to 7 before
    // it is defined.
    auto illegalCode = [&] {
        Bytes f(good.begin(), good.begin() + firstBlock);
        f.insert(f.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x00});
        CodePacker codes;
        codes.put(4, 3);  // clear
        codes.put(7, 3);  // not yet defined
        Bytes data = codes.subBlocks();
        f.push_back(2);
        f.insert(f.end(), data.begin(), data.end());
        f.push_back(0x3B);
        return f;
    };

    Bytes badSignature = good;
    // Byte 4 is the middle digit of the version.
    badSignature[4] = '8';                                        // GIF88a
    Bytes tablePastEnd(good.begin(), good.begin() + firstBlock);  // the table ends the data
    Bytes codeSize12 = good;
    // The descriptor takes 10 bytes after the table, so this is the minimum code size byte.
    codeSize12[firstBlock + 10] = 12;

    struct Case {
        const char* name;
        Bytes file;
        DecodeFailure failure;
    };
    // The cap counts pixels: both a 2 x 2 image on a 65535 x 65535 screen and a 65535 x 65535
    // image are too large.
    const Case cases[] = {
        {"13 bytes", Bytes(good.begin(), good.begin() + 13), DecodeFailure::Truncated},
        {"bad signature", badSignature, DecodeFailure::BadSignature},
        {"global table reaches the end", tablePastEnd, DecodeFailure::Truncated},
        {"unknown extension label", withBlocks({0x21, 0x02, 0, 0x3B}), DecodeFailure::Corrupt},
        {"unknown block byte", withBlocks({0x99, 0x3B}), DecodeFailure::Corrupt},
        {"comment runs past the end", withBlocks({0x21, 0xFE, 5, 'a', 'b'}), DecodeFailure::Truncated},
        {"descriptor runs past the end", withBlocks({0x2C, 0, 0, 0, 0, 2, 0}), DecodeFailure::Truncated},
        {"blocks without an image", withBlocks({0x21, 0xFE, 1, 'a', 0, 0x3B}), DecodeFailure::Corrupt},
        {"only a 0x00 byte", withBlocks({0x00}), DecodeFailure::Corrupt},
        {"illegal code", illegalCode(), DecodeFailure::Corrupt},
        {"minimum code size 12", codeSize12, DecodeFailure::Corrupt},
        {"image width 0", imageWith(0, 2), DecodeFailure::Corrupt},
        {"image height 0", imageWith(2, 0), DecodeFailure::Corrupt},
        {"logical screen width 0", imageWith(2, 2, 0, 2), DecodeFailure::Corrupt},
        {"logical screen over the pixel cap", imageWith(2, 2, 65535, 65535), DecodeFailure::TooLarge},
        {"image over the pixel cap", imageWith(65535, 65535), DecodeFailure::TooLarge},
    };
    // The unmodified file must decode, so each failure below comes from its own change alone.
    ASSERT_TRUE(decodeGif(good));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decodeGif(c.file);
        EXPECT_FALSE(image);
        EXPECT_EQ(image.why, c.failure) << decodeFailureName(image.why);
    }
    // 65535 x 1 stays under the cap.
    EXPECT_TRUE(decodeGif(imageWith(65535, 1, 65535, 1)));
}

// ---------------------------------------------------------------------------------------------
// GIF stream, as the preview box's animation walks it

TEST(GifStream, WalksFramesWithGraphicControlStateAndWrapsRound) {
    Bytes file = gifHeader(4, 3, kFourColours);
    // This is where blocks start after the header and global table, used to check where the first
    // image's data begins.
    const std::size_t firstBlock = file.size();
    addGraphicControl(file, 2, true, 3, 10);
    // Extensions set state for the images that follow them. The first image takes disposal 2,
    // transparent index 3 and delay 10.
    addImage(file, {.left = 0, .top = 0, .width = 4, .height = 3, .indices = Bytes(12, 1)});
    // No control extension: disposal cleared, delay and transparency kept.
    addImage(file, {.left = 1,
                    .top = 2,
                    .width = 2,
                    .height = 1,
                    .indices = {2, 3},
                    .local = {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}}});
    // The third image gets its own extension: disposal 1, no transparency and no delay.
    addGraphicControl(file, 1, false, 0, 0);
    addImage(file, {.left = 3, .top = 0, .width = 1, .height = 3, .indices = {0, 1, 2}, .interlaced = true});
    file.push_back(0x3B);

    auto stream = GifStream::open(file);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->screenWidth(), 4);
    EXPECT_EQ(stream->screenHeight(), 3);

    struct Expected {
        std::uint16_t left, top, width, height;
        std::uint8_t disposal;
        bool transparent;
        std::uint8_t transparentIndex;
        std::uint16_t delay;
        Bytes indices;
        Pixel colour2;
    };
    // The second frame has no extension, so its disposal drops to 0 while transparency and delay
    // carry over. colour2 is blue from the global table, except for the frame with a local table,
    // where it is {7, 7, 7}.
    const Expected frames[] = {
        {0, 0, 4, 3, 2, true, 3, 10, Bytes(12, 1), 0x000000FF},
        {1, 2, 2, 1, 0, true, 3, 10, {2, 3}, 0x00070707},
        {3, 0, 1, 3, 1, false, 0, 0, {0, 1, 2}, 0x000000FF},
        // Round again from the first block: the first image's own extension sets its state again.
        {0, 0, 4, 3, 2, true, 3, 10, Bytes(12, 1), 0x000000FF},
    };
    // Four reads from three images: the fourth wraps round to the first image.
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(testing::Message() << "read " << i);
        const Expected& e = frames[i];
        const auto image = stream->readToNextImage();
        ASSERT_TRUE(image) << decodeFailureName(image.why);
        EXPECT_EQ(image->left, e.left);
        EXPECT_EQ(image->top, e.top);
        EXPECT_EQ(image->width, e.width);
        EXPECT_EQ(image->height, e.height);
        EXPECT_EQ(image->control.disposal, e.disposal);
        EXPECT_EQ(image->control.transparent, e.transparent);
        EXPECT_EQ(image->control.transparentIndex, e.transparentIndex);
        EXPECT_EQ(image->control.delay, e.delay);
        const auto frame = stream->decodeImageIndices(*image);
        ASSERT_TRUE(frame) << decodeFailureName(frame.why);
        EXPECT_EQ(frame->width, e.width);
        EXPECT_EQ(frame->height, e.height);
        EXPECT_EQ(frame->indices, e.indices);
        EXPECT_EQ(frame->colours[2], e.colour2);
        // The colour array reaches at least 201 entries, and entries past the tables stay 0.
        EXPECT_EQ(frame->colours[200], 0u);
    }

    // After the last image only the trailer follows: what tells a still picture from a playing one.
    stream->rewind();
    const auto first = stream->readToNextImage();
    ASSERT_TRUE(first);
    // More than the trailer byte follows the first image's data, because further images come after
    // it.
    EXPECT_GT(file.size() - first->dataEnd, 1u);
    // The first image's data starts after the graphic control extension, not at the first block.
    EXPECT_GT(first->dataOffset, firstBlock);
}

TEST(GifStream, StopsOnStreamsWithoutImagesAndStartsAgainAfterAFailure) {
    Bytes noImage = gifHeader(1, 1, kFourColours);
    addGraphicControl(noImage, 0, false, 0, 5);
    noImage.push_back(0x3B);
    auto stream = GifStream::open(noImage);
    ASSERT_TRUE(stream);
    // A stream with an extension but no image must report Corrupt instead of looping.
    const auto none = stream->readToNextImage();
    EXPECT_FALSE(none);
    EXPECT_EQ(none.why, DecodeFailure::Corrupt);

    // One good image, then a broken block: the failed read sends the next one back to the start.
    Bytes broken = gifHeader(1, 1, kFourColours);
    addImage(broken, {.width = 1, .height = 1, .indices = {2}});
    const std::size_t brokenAt = broken.size();
    // 0x77 is no known block type, so the read after the good image fails on it.
    broken.insert(broken.end(), {0x77, 0x3B});
    stream = GifStream::open(broken);
    ASSERT_TRUE(stream);
    const auto first = stream->readToNextImage();
    ASSERT_TRUE(first);
    // dataEnd points just after the image's data, at the broken byte.
    EXPECT_EQ(first->dataEnd, brokenAt);
    const auto refused = stream->readToNextImage();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.why, DecodeFailure::Corrupt);
    // After the failure, the next read begins again at the first block and finds the same image.
    const auto again = stream->readToNextImage();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->dataOffset, first->dataOffset);
}

// ---------------------------------------------------------------------------------------------
// Third-party corpus

// Every file decodes or refuses without a sanitizer finding; a few known results are checked.
TEST(GifCorpus, EveryGifDecodesOrRefusesCleanly) {
    // A corpus file's name, whether it must decode, and the size expected when it does (0 x 0 when
    // it must not).
    struct Known {
        const char* file;
        bool decodes;
        std::int32_t width, height;
    };
    const Known known[] = {
        {"gif/hopper.gif", true, 128, 128},
        {"gif/chi.gif", true, 320, 240},
        {"gif/gifplayer-muybridge.gif", true, 472, 298},
        {"gif/max-width.gif", true, 65535, 1},
        {"gif/no-eoi.gif", true, 1, 1},
        {"gif/set_hsts.gif", true, 1, 1},  // minimum code size 1
        {"gif/invalid-code.gif", false, 0, 0},
        {"gif/overflow-codes.gif", false, 0, 0},
        {"gif/zero-width.gif", false, 0, 0},
        {"gif/decompression_bomb.gif", false, 0, 0},
    };
    // Keyed by the path relative to the corpus root, holding whether the file decoded and its
    // size.
    std::map<std::string, std::pair<bool, std::pair<std::int32_t, std::int32_t>>> results;
    for (const char* folder : {"gif"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus / folder)) {
            // Reference renderings under _expected are data for the other test, not GIFs.
            if (!entry.is_regular_file() || entry.path().string().find("_expected") != std::string::npos) continue;
            const Bytes bytes = readFile(entry.path());
            const auto image = decodeGif(bytes);
            const std::string name = std::filesystem::relative(entry.path(), kCorpus).string();
            // Refused files are recorded as 0 x 0.
            results[name] = {image.value.has_value(), image ? std::pair{image->width, image->height} : std::pair{0, 0}};
            // Walk the animation twice round, as the preview box would.
            auto stream = GifStream::open(bytes);
            // Up to 16 reads go past the end of short animations, so wrap-round and decoding after
            // errors run on every file. Their results are not checked here.
            for (int i = 0; stream && i < 16; ++i)
                if (auto next = stream->readToNextImage()) stream->decodeImageIndices(*next);
        }
    }
    // More than 140 files must have been found, so a missing or moved corpus fails instead of
    // passing empty.
    ASSERT_GT(results.size(), 140u);
    for (const Known& k : known) {
        SCOPED_TRACE(k.file);
        ASSERT_TRUE(results.count(k.file));
        EXPECT_EQ(results[k.file].first, k.decodes);
        EXPECT_EQ(results[k.file].second, std::pair(k.width, k.height));
    }
}

// The suite's reference renderings of still GIFs whose one image fills the screen, as raw RGBA.
TEST(GifCorpus, StillGifsMatchTheSuitesReferencePixels) {
    // Each GIF is paired with the reference rendering it must match; several GIFs share one
    // rendering.
    const std::pair<const char*, const char*> files[] = {
        {"255-codes", "random-image"},     {"4095-codes", "random-image"},  {"4095-codes-clear", "random-image"},
        {"large-codes", "random-image"},   {"max-codes", "random-image"},   {"interlace", "all-reds"},
        {"double-clears", "checkerboard"}, {"many-clears", "checkerboard"}, {"four-colors", "four-colors"},
    };
    for (const auto& [name, rgba] : files) {
        SCOPED_TRACE(name);
        const auto image = decodeGif(readFile(kCorpus / "gif" / (std::string(name) + ".gif")));
        ASSERT_TRUE(image);
        const Bytes expected = readFile(kCorpus / "gif/_expected/pygif" / (std::string(rgba) + ".rgba"));
        // The reference holds 4 bytes (RGBA) per pixel of the record's size, which must also be
        // the first image's size.
        ASSERT_EQ(expected.size(), 4u * image->width * image->height);
        const Bytes rows = gifRows(*image);
        ASSERT_EQ(rows.size(), expected.size() / 4);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (expected[4 * i + 3] != 255) continue;  // transparent in the reference: any colour
            // The index is looked up in the palette, so this checks the indices and the colour
            // table together.
            const std::uint32_t colour = image->palette.at(rows[i]);
            // The reference bytes are packed into the palette's 0x00RRGGBB layout before
            // comparing.
            const std::uint32_t want = (expected[4 * i] << 16) | (expected[4 * i + 1] << 8) | expected[4 * i + 2];
            mismatches += colour != want;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
}  // namespace tavrel
