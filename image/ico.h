#pragma once
// Icon and cursor files: a directory of entries, of which the program shows one.

#include <cstdint>
#include <optional>
#include <span>

#include "image/image_types.h"

namespace tavrel {

// The entry the program shows, found through the directory.
struct IconEntryBytes {
    ImageKind kind = ImageKind::Icon;     // Icon or Cursor
    std::span<const std::uint8_t> image;  // a PNG file or a bitmap information header and rows
    bool png = false;
};

// Reads the directory and picks the shown entry; fails when the directory is bad or the entry
// lies outside the bytes.
Decoded<IconEntryBytes> chooseIconEntry(std::span<const std::uint8_t> bytes);

}  // namespace tavrel
