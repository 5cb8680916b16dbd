// HEIF (HEVC through libde265) and AVIF (AV1 through dav1d or aom) through libheif: the primary
// image, with the container's rotation, mirroring and crop applied, as 8-bit straight BGRA.

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "image/decode.h"
#include "image/probe.h"
#include "image/size_limits.h"

namespace tavrel {

namespace {

// libheif checks its own side limit on each image and grid tile before it allocates: the side of
// a square of our pixel cap keeps it no looser than ours. A long thin picture within our cap but
// beyond that side is refused too, a fair price for a check made that early.
const int kLibraryMaxSide = static_cast<int>(std::sqrt(static_cast<double>(kMaxPixels)));

// What the library holds while decoding, per pixel: the coded planes (up to 16 bits and full
// chroma), its interleaved output, and the block we copy into.
constexpr std::uint64_t kDecodeBytesPerPixel = 6 + 8 + 4;

DecodeFailure failureOf(const heif_error& error) {
    if (error.subcode == heif_suberror_Security_limit_exceeded) return DecodeFailure::TooLarge;
    if (error.subcode == heif_suberror_End_of_data) return DecodeFailure::Truncated;
    switch (error.code) {
        case heif_error_Ok: return DecodeFailure::None;
        case heif_error_Memory_allocation_error: return DecodeFailure::TooLarge;
        case heif_error_Unsupported_filetype:
        case heif_error_Unsupported_feature: return DecodeFailure::Unsupported;
        default: return DecodeFailure::Corrupt;
    }
}

// A box's type and its contents within `within`; nullopt past the end.
struct Box {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> body;
    std::span<const std::uint8_t> whole;  // with its header
};

constexpr std::uint32_t fourCc(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    if (at > bytes.size() || bytes.size() - at < count) return 0;
    for (std::size_t k = 0; k < count; ++k) value = (value << 8) | bytes[at + k];
    return value;
}

// The boxes directly inside `within`, in order; stops at the first box that does not fit.
std::vector<Box> childBoxes(std::span<const std::uint8_t> within) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    while (within.size() - at >= 8) {
        std::uint64_t size = bigEndianAt(within, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (within.size() - at < 16) break;
            size = (std::uint64_t{bigEndianAt(within, at + 8, 4)} << 32) | bigEndianAt(within, at + 12, 4);
            header = 16;
        } else if (size == 0) {
            size = within.size() - at;
        }
        if (size < header || size > within.size() - at) break;
        boxes.push_back({bigEndianAt(within, at + 4, 4), within.subspan(at + header, static_cast<std::size_t>(size) - header),
                         within.subspan(at, static_cast<std::size_t>(size))});
        at += static_cast<std::size_t>(size);
    }
    return boxes;
}

std::optional<Box> childBox(std::span<const std::uint8_t> within, std::uint32_t type) {
    for (const Box& box : childBoxes(within))
        if (box.type == type) return box;
    return std::nullopt;
}

// The meta box's contents past its version and flags; empty when there is none.
std::span<const std::uint8_t> metaBody(std::span<const std::uint8_t> file) {
    const std::optional<Box> meta = childBox(file, fourCc("meta"));
    return meta && meta->body.size() >= 4 ? meta->body.subspan(4) : std::span<const std::uint8_t>{};
}

// The properties item `item` lists in its ipma entry, in their order; empty when the boxes do not
// say.
std::vector<Box> itemProperties(std::span<const std::uint8_t> file, std::uint32_t item) {
    const std::optional<Box> iprp = childBox(metaBody(file), fourCc("iprp"));
    if (!iprp) return {};
    const std::optional<Box> ipco = childBox(iprp->body, fourCc("ipco"));
    const std::optional<Box> ipma = childBox(iprp->body, fourCc("ipma"));
    if (!ipco || !ipma) return {};
    const std::vector<Box> properties = childBoxes(ipco->body);
    const std::span<const std::uint8_t> map = ipma->body;
    if (map.size() < 8) return {};
    const std::uint32_t version = map[0], flags = bigEndianAt(map, 1, 3);
    const std::uint32_t entries = bigEndianAt(map, 4, 4);
    const std::size_t idBytes = version < 1 ? 2 : 4;
    const std::size_t indexBytes = (flags & 1) != 0 ? 2 : 1;
    std::size_t at = 8;
    for (std::uint32_t e = 0; e < entries && at < map.size(); ++e) {
        const std::uint32_t id = bigEndianAt(map, at, idBytes);
        at += idBytes;
        if (at >= map.size()) return {};
        const std::uint32_t count = map[at++];
        if (count * indexBytes > map.size() - at) return {};
        if (id != item) {
            at += count * indexBytes;
            continue;
        }
        std::vector<Box> listed;
        for (std::uint32_t k = 0; k < count; ++k, at += indexBytes) {
            const std::uint32_t index = bigEndianAt(map, at, indexBytes) & (indexBytes == 2 ? 0x7fffu : 0x7fu);
            if (index != 0 && index <= properties.size()) listed.push_back(properties[index - 1]);
        }
        return listed;
    }
    return {};
}

// The shown size of item `item`: its ispe, then its crop and quarter turns in the order the file
// lists them (mirroring keeps the sides). nullopt when the boxes do not say.
std::optional<std::pair<std::int64_t, std::int64_t>> shownSize(std::span<const std::uint8_t> file, std::uint32_t item) {
    const std::vector<Box> listed = itemProperties(file, item);
    // The coded size wherever ispe is listed, then the crop and turns in their order.
    std::int64_t width = 0, height = 0;
    for (const Box& property : listed) {
        if (property.type == fourCc("ispe") && property.body.size() >= 12) {
            width = bigEndianAt(property.body, 4, 4);
            height = bigEndianAt(property.body, 8, 4);
        }
    }
    for (const Box& property : listed) {
        const auto body = property.body;
        if (property.type == fourCc("clap") && body.size() >= 16) {
            const std::uint32_t widthDenominator = bigEndianAt(body, 4, 4), heightDenominator = bigEndianAt(body, 12, 4);
            if (widthDenominator == 0 || heightDenominator == 0) return std::nullopt;
            width = bigEndianAt(body, 0, 4) / widthDenominator;
            height = bigEndianAt(body, 8, 4) / heightDenominator;
        } else if (property.type == fourCc("irot") && !body.empty() && (body[0] & 1) != 0) {
            std::swap(width, height);
        }
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    return std::pair{width, height};
}

// One reference of the iref box: item `from` refers, in the sense `type`, to the items `to`.
struct Reference {
    std::uint32_t type = 0;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
    std::size_t typeAt = 0;   // where the type is in the file
    std::size_t toAt = 0;     // where the first of `to` is
    std::size_t idBytes = 2;  // the bytes of an item's number
};

// The file's references; none without an iref box. nullopt when the box is not exactly a run of
// whole references: the library reads them one after another whatever sizes they claim, and
// could then see references we do not.
std::optional<std::vector<Reference>> itemReferences(std::span<const std::uint8_t> file) {
    std::vector<Reference> references;
    const std::optional<Box> iref = childBox(metaBody(file), fourCc("iref"));
    if (!iref) return references;
    if (iref->body.size() < 4) return std::nullopt;
    const std::size_t idBytes = iref->body[0] == 0 ? 2 : 4;
    const std::span<const std::uint8_t> within = iref->body.subspan(4);
    const std::vector<Box> boxes = childBoxes(within);
    if (!boxes.empty() ? boxes.back().whole.data() + boxes.back().whole.size() != within.data() + within.size() : !within.empty())
        return std::nullopt;
    for (const Box& box : boxes) {
        const std::size_t count = bigEndianAt(box.body, idBytes, 2);
        if (box.body.size() != idBytes + 2 + count * idBytes) return std::nullopt;
        const auto offset = [&](const std::uint8_t* at) { return static_cast<std::size_t>(at - file.data()); };
        Reference reference{box.type, bigEndianAt(box.body, 0, idBytes), {}, offset(box.whole.data()) + 4,
                            offset(box.body.data()) + idBytes + 2, idBytes};
        for (std::size_t k = 0; k < count; ++k) reference.to.push_back(bigEndianAt(box.body, idBytes + 2 + k * idBytes, idBytes));
        references.push_back(std::move(reference));
    }
    return references;
}

// The items other items are made of (a grid's tiles, through 'dimg' references): listed among the
// top-level images by the library, but parts of a picture, not pictures.
std::vector<std::uint32_t> derivedFromItems(const std::vector<Reference>& references) {
    std::vector<std::uint32_t> parts;
    for (const Reference& reference : references)
        if (reference.type == fourCc("dimg")) parts.insert(parts.end(), reference.to.begin(), reference.to.end());
    return parts;
}

// The 'auxl' references that give a part of a derived image an auxiliary image (an alpha plane) of
// its own. The library pastes such a tile's alpha plane at the tile's width whatever width that
// plane decoded to, reading past a narrower one; so the tiles are read without them, and their
// alpha images are assembled as a grid of their own.
std::vector<const Reference*> partsAuxiliaryImages(const std::vector<Reference>& references) {
    const std::vector<std::uint32_t> parts = derivedFromItems(references);
    std::vector<const Reference*> found;
    for (const Reference& reference : references) {
        if (reference.type != fourCc("auxl")) continue;
        if (std::any_of(reference.to.begin(), reference.to.end(),
                        [&](std::uint32_t master) { return std::find(parts.begin(), parts.end(), master) != parts.end(); }))
            found.push_back(&reference);
    }
    return found;
}

// Whether item `item` is an alpha plane, by the auxiliary type its auxC property names.
bool isAlphaImage(std::span<const std::uint8_t> file, std::uint32_t item) {
    static constexpr std::string_view kAlphaTypes[] = {"urn:mpeg:mpegB:cicp:systems:auxiliary:alpha",
                                                      "urn:mpeg:hevc:2015:auxid:1", "urn:mpeg:avc:2015:auxid:1"};
    for (const Box& property : itemProperties(file, item)) {
        if (property.type != fourCc("auxC") || property.body.size() < 4) continue;
        const auto name = property.body.subspan(4);
        const std::string_view type(reinterpret_cast<const char*>(name.data()),
                                    std::find(name.begin(), name.end(), std::uint8_t{0}) - name.begin());
        return std::find(std::begin(kAlphaTypes), std::end(kAlphaTypes), type) != std::end(kAlphaTypes);
    }
    return false;
}

// The alpha images of the tiles of `grid`, in the tiles' order; empty unless every tile has one.
std::vector<std::uint32_t> tileAlphaImages(std::span<const std::uint8_t> file, const std::vector<const Reference*>& links,
                                           const Reference& grid) {
    std::vector<std::uint32_t> alphas;
    for (const std::uint32_t tile : grid.to) {
        const auto link = std::find_if(links.begin(), links.end(), [&](const Reference* reference) {
            return reference->to.size() == 1 && reference->to[0] == tile && isAlphaImage(file, reference->from);
        });
        if (link == links.end()) return {};
        alphas.push_back((*link)->from);
    }
    return alphas;
}

struct HeifParts {
    std::vector<std::uint8_t> amended;  // the file as the library reads it, when it had to be amended
    std::vector<Reference> references;
    bool tileAlpha = false;  // whether the primary image is a grid whose tiles carry their own alpha
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    heif_decoding_options* options = nullptr;

    ~HeifParts() {
        heif_decoding_options_free(options);
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(context);
    }
};

// What of a file to read: its pictures, or the alpha of grids whose tiles carry their own, as
// grids made of those alpha images.
enum class Layer { Colour, TileAlpha };

void writeBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count, std::uint32_t value) {
    for (std::size_t k = 0; k < count; ++k) bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - k)));
}

// Reads the boxes in place, under our side limit, up to the primary image's handle; nothing is
// decoded yet. The reason when that fails.
DecodeFailure openPrimaryImage(std::span<const std::uint8_t> bytes, HeifParts& parts, Layer layer = Layer::Colour) {
    const std::span<const std::uint8_t> file = bytes;
    std::optional<std::vector<Reference>> references = itemReferences(file);
    if (!references) return DecodeFailure::Corrupt;
    parts.references = std::move(*references);
    const std::vector<const Reference*> links = partsAuxiliaryImages(parts.references);
    if (!links.empty()) {
        parts.amended.assign(file.begin(), file.end());
        for (const Reference* link : links) writeBigEndian(parts.amended, link->typeAt, 4, fourCc("xxxx"));  // unknown, so unread
        if (layer == Layer::TileAlpha) {
            for (const Reference& grid : parts.references) {
                if (grid.type != fourCc("dimg")) continue;
                const std::vector<std::uint32_t> alphas = tileAlphaImages(file, links, grid);
                for (std::size_t k = 0; k < alphas.size(); ++k)
                    writeBigEndian(parts.amended, grid.toAt + k * grid.idBytes, grid.idBytes, alphas[k]);
            }
        }
        bytes = parts.amended;
    }
    parts.context = heif_context_alloc();
    if (!parts.context) return DecodeFailure::TooLarge;
    heif_context_set_maximum_image_size_limit(parts.context, kLibraryMaxSide);
    heif_error error = heif_context_read_from_memory_without_copy(parts.context, bytes.data(), bytes.size(), nullptr);
    if (error.code == heif_error_Ok) error = heif_context_get_primary_image_handle(parts.context, &parts.handle);
    if (error.code != heif_error_Ok) return failureOf(error);
    heif_item_id primary = 0;
    if (!links.empty() && heif_context_get_primary_image_ID(parts.context, &primary).code == heif_error_Ok) {
        const auto grid = std::find_if(parts.references.begin(), parts.references.end(), [&](const Reference& reference) {
            return reference.type == fourCc("dimg") && reference.from == primary;
        });
        parts.tileAlpha = grid != parts.references.end() && !tileAlphaImages(file, links, *grid).empty();
    }
    return DecodeFailure::None;
}

// Puts into the alpha samples of `rgba`, the primary grid of `bytes` decoded from tiles without
// their own alpha, the grid made of those alpha images, decoded as grey.
DecodeFailure pasteTileAlpha(std::span<const std::uint8_t> bytes, heif_image* rgba) {
    HeifParts alpha;
    if (const DecodeFailure failure = openPrimaryImage(bytes, alpha, Layer::TileAlpha); failure != DecodeFailure::None)
        return failure;
    alpha.options = heif_decoding_options_alloc();
    if (!alpha.options) return DecodeFailure::TooLarge;
    // Its grey as decoded, with no colour conversion: the library reads its canvas as colour, and
    // its chroma planes are never filled.
    const heif_error error =
        heif_decode_image(alpha.handle, &alpha.image, heif_colorspace_YCbCr, heif_chroma_undefined, alpha.options);
    if (error.code != heif_error_Ok || !alpha.image) return failureOf(error);
    const int width = heif_image_get_width(rgba, heif_channel_interleaved);
    const int height = heif_image_get_height(rgba, heif_channel_interleaved);
    if (heif_image_get_width(alpha.image, heif_channel_Y) != width || heif_image_get_height(alpha.image, heif_channel_Y) != height)
        return DecodeFailure::Corrupt;
    if (const int bits = heif_image_get_bits_per_pixel_range(alpha.image, heif_channel_Y); bits != 8)
        return bits > 8 ? DecodeFailure::Unsupported : DecodeFailure::Corrupt;
    int greyStride = 0, rgbaStride = 0;
    const std::uint8_t* grey = heif_image_get_plane_readonly(alpha.image, heif_channel_Y, &greyStride);
    std::uint8_t* rows = heif_image_get_plane(rgba, heif_channel_interleaved, &rgbaStride);
    if (!grey || !rows || greyStride < width || rgbaStride / 4 < width) return DecodeFailure::Corrupt;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = grey + static_cast<std::size_t>(y) * static_cast<std::size_t>(greyStride);
        std::uint8_t* out = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgbaStride);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) out[4 * x + 3] = in[x];
    }
    return DecodeFailure::None;
}

// Blue, green, red from a row of red, green, blue (and alpha, when Samples is 4).
template <std::size_t Samples>
void rgbToBgr(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t pixels) {
    for (std::size_t x = 0; x < pixels; ++x) {
        out[3 * x] = in[Samples * x + 2];
        out[3 * x + 1] = in[Samples * x + 1];
        out[3 * x + 2] = in[Samples * x];
    }
}

// Whether every pixel of the library's RGBA rows is fully opaque.
bool alphaIsOpaque(const std::uint8_t* rows, int stride, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t all = 255;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) all &= row[4 * x + 3];
        if (all != 255) return false;
    }
    return true;
}

// The size the primary image is shown at. The library's handle gives the coded size for some
// files that list their turn before their ispe, and the decoded picture is turned and cropped all
// the same; so the size comes from the item's own properties in their order, and from the handle
// when those do not read. The handle's size is refused first, as the library would refuse it.
Decoded<std::pair<int, int>> primaryShownSize(std::span<const std::uint8_t> bytes, const HeifParts& parts) {
    int width = heif_image_handle_get_width(parts.handle);
    int height = heif_image_handle_get_height(parts.handle);
    if (const Decoded<std::size_t> block = pictureBlockSize(width, height, std::int64_t{width} * 4); !block)
        return block.why;
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(parts.context, &primary).code == heif_error_Ok) {
        if (const auto shown = shownSize(bytes, primary); shown && shown->first <= INT32_MAX && shown->second <= INT32_MAX) {
            width = static_cast<int>(shown->first);
            height = static_cast<int>(shown->second);
        }
    }
    if (const Decoded<std::size_t> block = pictureBlockSize(width, height, std::int64_t{width} * 4); !block)
        return block.why;
    return std::pair{width, height};
}

}  // namespace

Decoded<DecodedImage> decodeHeif(std::span<const std::uint8_t> bytes, ImageKind kind) {
    HeifParts parts;
    if (const DecodeFailure failure = openPrimaryImage(bytes, parts); failure != DecodeFailure::None) {
        return failure;
    }

    // The size shown, after rotation and crop, from the boxes alone; the handle's size bounds
    // what the library allocates.
    const Decoded<std::pair<int, int>> shown = primaryShownSize(bytes, parts);
    if (!shown) return shown.why;
    const std::uint64_t pixels = std::uint64_t(heif_image_handle_get_width(parts.handle)) *
                                 std::uint64_t(heif_image_handle_get_height(parts.handle));
    if (!memoryAvailableFor(pixels * kDecodeBytesPerPixel)) return DecodeFailure::TooLarge;

    parts.options = heif_decoding_options_alloc();
    if (!parts.options) return DecodeFailure::TooLarge;
    parts.options->convert_hdr_to_8bit = 1;  // 10- and 12-bit pictures come out as 8 bits
    // Without alpha, three samples a pixel: less for the library to fill.
    const bool hasAlpha = heif_image_handle_has_alpha_channel(parts.handle) != 0 || parts.tileAlpha;
    const std::size_t samples = hasAlpha ? 4 : 3;  // bytes a pixel of the library's rows
    const heif_error error = heif_decode_image(parts.handle, &parts.image, heif_colorspace_RGB,
                                                 hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, parts.options);
    if (error.code != heif_error_Ok || !parts.image) return failureOf(error);
    if (parts.tileAlpha) {
        if (!memoryAvailableFor(pixels * kDecodeBytesPerPixel)) return DecodeFailure::TooLarge;
        if (const DecodeFailure failure = pasteTileAlpha(bytes, parts.image); failure != DecodeFailure::None) return failure;
    }

    // The decoded picture is the size the boxes give, never more pixels than were checked: one
    // whose coded image is another size than its item says is broken.
    const int shownWidth = heif_image_get_width(parts.image, heif_channel_interleaved);
    const int shownHeight = heif_image_get_height(parts.image, heif_channel_interleaved);
    if (shownWidth != shown->first || shownHeight != shown->second ||
        std::uint64_t(shownWidth) * std::uint64_t(shownHeight) > pixels ||
        heif_image_get_bits_per_pixel_range(parts.image, heif_channel_interleaved) != 8)
        return DecodeFailure::Corrupt;
    int stride = 0;
    const std::uint8_t* rows = heif_image_get_plane_readonly(parts.image, heif_channel_interleaved, &stride);
    if (!rows || stride <= 0 || static_cast<std::size_t>(stride) / samples < static_cast<std::size_t>(shownWidth))
        return DecodeFailure::Corrupt;

    // Opaque pictures, and those whose alpha is opaque everywhere, are three bytes a pixel: less
    // to hold, and nothing to composite later.
    const bool keepAlpha = hasAlpha && !alphaIsOpaque(rows, stride, shownWidth, shownHeight);
    const PixelFormat format = keepAlpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
    DecodedImage decoded;
    decoded.kind = kind;
    decoded.width = decoded.rowsWidth = shownWidth;
    decoded.height = decoded.rowsHeight = shownHeight;
    decoded.format = format;
    decoded.stride = minimumStride(format, shownWidth);
    if (!resizePixelBlock(decoded.pixels, decoded.stride * std::size_t(shownHeight))) return DecodeFailure::TooLarge;
    const bool premultiplied = keepAlpha && heif_image_is_premultiplied_alpha(parts.image) != 0;
    const auto rowPixels = static_cast<std::size_t>(shownWidth);
    for (int y = 0; y < shownHeight; ++y) {
        const std::uint8_t* __restrict in = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* __restrict out = decoded.pixels.data() + static_cast<std::size_t>(y) * decoded.stride;
        if (!keepAlpha) {
            (samples == 4 ? rgbToBgr<4> : rgbToBgr<3>)(in, out, rowPixels);
        } else if (!premultiplied) {
            for (std::size_t x = 0; x < rowPixels; ++x) {
                out[4 * x] = in[4 * x + 2];
                out[4 * x + 1] = in[4 * x + 1];
                out[4 * x + 2] = in[4 * x];
                out[4 * x + 3] = in[4 * x + 3];
            }
        } else {
            for (std::size_t x = 0; x < rowPixels; ++x, in += 4, out += 4) {
                // Back to straight alpha, as every other picture holds it.
                const std::uint8_t alpha = in[3];
                const auto unmultiply = [alpha](std::uint8_t c) {
                    return alpha == 0 ? std::uint8_t{0}
                                      : static_cast<std::uint8_t>(std::min(255, (c * 255 + alpha / 2) / alpha));
                };
                out[0] = unmultiply(in[2]);
                out[1] = unmultiply(in[1]);
                out[2] = unmultiply(in[0]);
                out[3] = alpha;
            }
        }
    }
    return decoded;
}

// The boxes only, read as the decoder reads them, with the same limits; no image is decoded.
Decoded<PictureFacts> probeHeif(std::span<const std::uint8_t> bytes, ImageKind kind) {
    HeifParts parts;
    if (const DecodeFailure failure = openPrimaryImage(bytes, parts); failure != DecodeFailure::None) {
        return failure;
    }
    const Decoded<std::pair<int, int>> shown = primaryShownSize(bytes, parts);
    if (!shown) return shown.why;
    const auto [width, height] = *shown;
    const int listed = heif_context_get_number_of_top_level_images(parts.context);
    std::int32_t images = 0;
    if (listed > 0) {
        std::vector<heif_item_id> ids(static_cast<std::size_t>(listed));
        const int got = heif_context_get_list_of_top_level_image_IDs(parts.context, ids.data(), listed);
        const std::vector<std::uint32_t> tiles = derivedFromItems(parts.references);
        for (int k = 0; k < got; ++k)
            images += std::find(tiles.begin(), tiles.end(), ids[static_cast<std::size_t>(k)]) == tiles.end() ? 1 : 0;
    }
    return PictureFacts{kind, width, height, images > 0 ? images : 1, 0, 1};
}

}  // namespace tavrel
