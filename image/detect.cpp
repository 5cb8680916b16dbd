#include <algorithm>
#include <array>

#include "image/byte_reader.h"
#include "image/decode.h"

namespace tavrel {

namespace {

// The first eight bytes decide every kind but the container formats, whose names come later:
// WebP's after the RIFF size, HEIF's and AVIF's among the brands of the leading ftyp box.
// Bytes past the end of a short file read as 0.
constexpr std::size_t kMinimumBytes = 8;
using LeadBytes = std::array<std::uint8_t, 64>;

std::uint16_t u16At(const LeadBytes& b, std::size_t offset) {
    return static_cast<std::uint16_t>(b[offset] | (b[offset + 1] << 8));
}

bool startsWith(const LeadBytes& b, std::size_t offset, const char (&text)[5]) {
    return std::equal(text, text + 4, b.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A HEIF file starts with an ftyp box: size (big-endian), "ftyp", the major brand, a minor
// version, then compatible brands up to the box's end. The major brand says what the file is
// first; a general one (mif1, msf1, miaf) leaves it to the compatible brands, AVIF's winning.
ImageKind ftypKind(const LeadBytes& b) {
    if (!startsWith(b, 4, "ftyp")) return ImageKind::Unknown;
    const auto isAv1 = [&](std::size_t at) { return startsWith(b, at, "avif") || startsWith(b, at, "avis"); };
    const auto isHevc = [&](std::size_t at) {
        return startsWith(b, at, "heic") || startsWith(b, at, "heix") || startsWith(b, at, "hevc") ||
               startsWith(b, at, "hevx") || startsWith(b, at, "heim") || startsWith(b, at, "heis") ||
               startsWith(b, at, "hevm") || startsWith(b, at, "hevs");
    };
    const auto isGeneral = [&](std::size_t at) {
        return startsWith(b, at, "mif1") || startsWith(b, at, "msf1") || startsWith(b, at, "miaf");
    };
    constexpr std::size_t kMajorBrand = 8, kFirstCompatible = 16;
    if (isAv1(kMajorBrand)) return ImageKind::Avif;
    if (isHevc(kMajorBrand)) return ImageKind::Heif;
    const std::size_t boxSize = loadU32be(b.data());
    const std::size_t end = std::min(boxSize, b.size()) & ~std::size_t{3};
    bool general = isGeneral(kMajorBrand);
    bool hevc = false;
    for (std::size_t at = kFirstCompatible; at + 4 <= end; at += 4) {
        if (isAv1(at)) return ImageKind::Avif;
        hevc = hevc || isHevc(at);
        general = general || isGeneral(at);
    }
    return hevc || general ? ImageKind::Heif : ImageKind::Unknown;
}

struct KindTest {
    ImageKind kind;
    bool (*matches)(const LeadBytes& b);
};

// Tried in order; the first match decides. The icon, cursor and PCX tests look at a few small
// values that many files could hold by chance, so they come after every test on a real signature.
constexpr KindTest kKindTests[] = {
    {ImageKind::Bmp, [](const LeadBytes& b) { return b[0] == 0x42 && b[1] == 0x4D; }},
    {ImageKind::Jpeg, [](const LeadBytes& b) { return b[0] == 0xFF && b[1] == 0xD8; }},
    {ImageKind::Png, [](const LeadBytes& b) { return b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47; }},
    {ImageKind::Icon, [](const LeadBytes& b) { return u16At(b, 0) == 0 && u16At(b, 2) == 1 && u16At(b, 4) > 0; }},
    {ImageKind::Cursor, [](const LeadBytes& b) { return u16At(b, 0) == 0 && u16At(b, 2) == 2 && u16At(b, 4) > 0; }},
    {ImageKind::Gif,
     [](const LeadBytes& b) {
         return b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38 && (b[4] == 0x37 || b[4] == 0x39) &&
                b[5] == 0x61;
     }},
    {ImageKind::Pcx8, [](const LeadBytes& b) { return b[0] == 0x0A && b[1] <= 5 && b[2] == 1 && b[3] == 8; }},
    {ImageKind::Pcx1, [](const LeadBytes& b) { return b[0] == 0x0A && b[1] == 3 && b[2] == 1 && b[3] == 1; }},
    {ImageKind::WebP, [](const LeadBytes& b) { return startsWith(b, 0, "RIFF") && startsWith(b, 8, "WEBP"); }},
    {ImageKind::Avif, [](const LeadBytes& b) { return ftypKind(b) == ImageKind::Avif; }},
    {ImageKind::Heif, [](const LeadBytes& b) { return ftypKind(b) == ImageKind::Heif; }},
    {ImageKind::Tiff,
     [](const LeadBytes& b) {
         // Classic TIFF (42) and BigTIFF (43), in either byte order.
         return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
     }},
};

}  // namespace

ImageKind detectImageKind(std::span<const std::uint8_t> firstBytes) {
    LeadBytes lead{};
    if (firstBytes.size() < kMinimumBytes) return ImageKind::Unknown;
    std::copy_n(firstBytes.begin(), std::min(firstBytes.size(), lead.size()), lead.begin());
    for (const KindTest& test : kKindTests) {
        if (test.matches(lead)) return test.kind;
    }
    return ImageKind::Unknown;
}

}  // namespace tavrel
