#pragma once
// What the clipboard holds that can become a picture: a copied file, or picture data.

#include <string>

#include "forms/types.h"

namespace tavrel::forms {

// At most one of the two is set.
struct ClipboardPicture {
    std::string path;  // the first local file of a copied file list, native bytes
    Bytes bytes;       // else copied picture data as PNG bytes
};

// A copied file list wins over picture data that comes with it; picture data offered as PNG is
// taken as it is, any other picture the toolkit can read is rewritten as PNG. Both empty when the
// clipboard holds neither (plain text, nothing at all).
ClipboardPicture clipboardPicture();
// Whether clipboardPicture() would give something, without reading the data itself.
bool clipboardOffersPicture();

}  // namespace tavrel::forms
