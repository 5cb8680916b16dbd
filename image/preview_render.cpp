/*
 * Paints the preview box's client bitmap and keeps the last result. paintPreview fills the bitmap
 * with the background and works out where the picture goes with placePicture. It then hands a
 * bitmap to stretchPicture or a decoded picture to drawPicture. PreviewRenderer::render calls
 * paintPreview again only when the style, the content pointers or the caller's content version
 * differ from the last paint.
 */
#include "image/preview_render.h"

#include "image/draw_picture.h"
#include "image/stretch.h"

namespace tavrel {

bool paintPreview(Bitmap& client, const PreviewStyle& style, const PreviewContent& content) {
    if (!allocateBitmap(client, style.clientWidth, style.clientHeight, pixelFromColorRef(style.background))) {
        // A box without area has nothing to show; only a failed allocation is a failure.
        return style.clientWidth <= 0 || style.clientHeight <= 0;
    }
    if (content.bitmap) {
        const Bitmap& screen = *content.bitmap;
        const Placement at = placePicture(style.clientWidth, style.clientHeight, screen.width, screen.height, style.mode);
        // A placement with no area leaves the background alone, and that still counts as a
        // successful paint.
        if (at.width <= 0 || at.height <= 0) return true;
        return stretchPicture(client, BitmapSource(screen), at.x, at.y, at.width, at.height, style.stretchMode);
    }
    if (content.picture) {
        const DecodedImage& picture = *content.picture;
        const Placement at = placePicture(style.clientWidth, style.clientHeight, picture.width, picture.height, style.mode);
        // An empty placement must draw nothing, not the picture's own size.
        if (at.width <= 0 || at.height <= 0) return true;
        drawPicture(client, picture, at.x, at.y, at.width, at.height, style.stretchMode, style.background);
    }
    return true;
}

const Bitmap& PreviewRenderer::render(const PreviewStyle& style, const PreviewContent& content,
                                      std::uint64_t contentVersion) {
    // Pointers are compared, not pixels, so only the version shows content that changed in place.
    // A failed paint leaves valid_ false, which makes the next call paint again even with
    // everything equal.
    const bool same = valid_ && contentVersion == version_ && content.picture == content_.picture &&
                      content.bitmap == content_.bitmap && style.clientWidth == style_.clientWidth &&
                      style.clientHeight == style_.clientHeight && style.background == style_.background &&
                      style.mode == style_.mode && style.stretchMode == style_.stretchMode;
    if (same) return client_;
    valid_ = paintPreview(client_, style, content);
    // The style, content and version are stored even after a failed paint; valid_ alone decides
    // whether the next call paints again.
    style_ = style;
    content_ = content;
    version_ = contentVersion;
    return client_;
}

}  // namespace tavrel
