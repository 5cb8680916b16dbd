#include "app/output_options.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/app_state.h"
#include "app/operations.h"
#include "app/window_description.h"
#include "forms/form_layer.h"
#include "forms/input_box.h"
#include "forms/message_box.h"
#include "forms/popup_menu.h"
#include "controls/draw_panel.h"
#include "controls/pic_box.h"
#include "image/placement.h"
#include "image/registry.h"

namespace tavrel {
namespace {

constexpr const char* kHintCaption = "提示信息：";
constexpr const char* kCapPrompt = "JPG 文件大小上限（KB，留空或 0 表示不限）：";
constexpr const char* kCapTitle = "JPG 文件大小上限";
constexpr const char* kCapNotMet =
    "在这个像素尺寸下，JPG 文件无法小于设定的大小上限。\r\n请选择较小的尺寸，或设定较大的上限。";
// The preview box's edge is one pixel on each side.
constexpr std::int32_t kBoxEdges = 2;

// The menu's rows; items 0 to 2 are the mode group.
enum MenuRow : std::int32_t { kStretchRow = 0, kCoverRow = 1, kContainRow = 2, kCapRow = 4 };
constexpr std::int32_t kModeGroup = 1;

PicBox* previewBox() { return forms::controlAs<PicBox>(kMainWindowId, ids::图片框1); }

// The source on white, made once per source: a drag's every step reads it.
const Bitmap* sourceOnWhite() {
    OutputOptions& options = outputOptions();
    const ImageHandle source = appState().sourceImage;
    if (source == 0) return nullptr;
    if (options.onWhiteOf != source || options.onWhite.pixels.empty()) {
        options.onWhite = Bitmap{};  // the old one goes before the new one is drawn
        options.onWhiteOf = 0;
        const DecodedImage* picture = imageRegistry().find(source);
        if (!picture || !pictureOnWhite(options.onWhite, *picture)) return nullptr;
        options.onWhiteOf = source;
    }
    return &options.onWhite;
}

bool hasLatestResult() {
    const OutputOptions& options = outputOptions();
    return options.latestWidth != 0 || options.latestHeight != 0;
}

// The latest result made again at its size in the current mode and shown, as a preview is.
void remakeLatest() {
    if (!hasLatestResult()) return;
    const OutputOptions& options = outputOptions();
    resizeImage(options.latestWidth, options.latestHeight);
    if (PicBox* box = previewBox()) {
        box->redraw();
        box->showBitmap(appState().result);
    }
}

// Whether the box shows a cover result that a drag or the wheel can move.
bool cropCanMove() {
    const OutputOptions& options = outputOptions();
    return options.mode == FitMode::Cover && options.resultShown && hasLatestResult() && sourceOnWhite() != nullptr;
}

// Positions travel as unsigned 16-bit halves; a drag beyond the box's left or top edge reads
// negative once sign-extended.
std::int32_t signedPlace(std::int32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

void showMenu(std::int32_t x, std::int32_t y) {
    OutputOptions& options = outputOptions();
    const std::vector<forms::MenuItem> items = {
        {kStretchItem, options.mode == FitMode::Stretch, kModeGroup},
        {kCoverItem, options.mode == FitMode::Cover, kModeGroup},
        {kContainItem, options.mode == FitMode::Contain, kModeGroup},
        {},
        {capItemText(options.capKilobytes), false, 0},
    };
    const std::int32_t chosen = forms::popupMenu(kMainWindowId, ids::图片框1, x, y, items);
    switch (chosen) {
        case kStretchRow: options.mode = FitMode::Stretch; break;
        case kCoverRow: options.mode = FitMode::Cover; break;
        case kContainRow: options.mode = FitMode::Contain; break;
        case kCapRow: {
            const std::optional<std::int64_t> cap =
                forms::inputWholeNumber(kCapPrompt, kCapTitle, options.capKilobytes > 0 ? options.capKilobytes : -1, kMaxCapKilobytes);
            if (!cap) return;
            options.capKilobytes = *cap;
            break;
        }
        default: return;
    }
    remakeLatest();
}

}  // namespace

std::string capItemText(std::int64_t kilobytes) {
    if (kilobytes <= 0) return kCapItem;
    return "JPG 文件大小上限：" + std::to_string(kilobytes) + " KB…";
}

OutputOptions& outputOptions() {
    static OutputOptions options;
    return options;
}

void resetOutputOptions() { outputOptions() = OutputOptions{}; }

Bitmap makeResult(std::int32_t width, std::int32_t height) {
    OutputOptions& options = outputOptions();
    // The size as the resize routine settles it: a single non-zero value gives a square.
    const std::int32_t settledWidth = width == 0 ? height : width;
    const std::int32_t settledHeight = width != 0 && height == 0 ? width : height;
    options.latestWidth = settledWidth;
    options.latestHeight = settledHeight;
    options.resultShown = true;
    if (options.mode != FitMode::Stretch) {
        if (const Bitmap* source = sourceOnWhite()) {
            FitRequest request;
            request.mode = options.mode;
            request.crop = options.crop;
            return fitToBitmap(*source, settledWidth, settledHeight, request);
        }
    }
    // The seed's stretch, exactly as it always was; also what a source that did not decode gives.
    auto* canvas = forms::controlAs<DrawPanel>(kMainWindowId, ids::画板1);
    return canvas ? canvas->resize(imageRegistry(), appState().sourceImage, width, height) : Bitmap{};
}

void newSourceTaken() {
    OutputOptions& options = outputOptions();
    options.crop = CropView{};
    options.resultShown = false;
    options.dragging = false;
    options.onWhite = Bitmap{};
    options.onWhiteOf = 0;
}

bool jpegCapSet() { return outputOptions().capKilobytes > 0; }

ByteBuffer encodeForSave(const Bitmap& result, const std::string& path, EncodedFormat fallback,
                         const EncodeOptions& encoding) {
    const OutputOptions& options = outputOptions();
    if (options.capKilobytes <= 0 || formatForName(path, fallback) != EncodedFormat::Jpeg) {
        return encodeForName(result, path, fallback, encoding);
    }
    std::optional<CappedJpeg> capped =
        encodeJpegWithin(result, static_cast<std::uint64_t>(options.capKilobytes) * kBytesPerKilobyte, encoding);
    if (!capped) {
        forms::messageBox(kCapNotMet, forms::kOkOnly, kHintCaption);
        return {};
    }
    return std::move(capped->bytes);
}

void previewBoxMenu(std::int32_t x, std::int32_t y, std::int32_t) { showMenu(signedPlace(x), signedPlace(y)); }

void windowMenuKey(std::int32_t, std::int32_t, std::int32_t) { showMenu(forms::kNoPlace, forms::kNoPlace); }

void previewBoxPressed(std::int32_t x, std::int32_t y, std::int32_t) {
    OutputOptions& options = outputOptions();
    options.dragging = cropCanMove();
    options.dragX = signedPlace(x);
    options.dragY = signedPlace(y);
    options.dragStart = options.crop;
}

void previewBoxMoved(std::int32_t x, std::int32_t y, std::int32_t) {
    OutputOptions& options = outputOptions();
    if (!options.dragging || !cropCanMove()) return;
    const Bitmap& source = options.onWhite;
    const std::int32_t width = fitSide(options.latestWidth);
    const std::int32_t height = fitSide(options.latestHeight);
    // The result is shown reduced to fit the box: a box pixel spans this many result pixels.
    const std::int32_t clientWidth = forms::readNumber(kMainWindowId, ids::图片框1, forms::property::kWidth) - kBoxEdges;
    const std::int32_t clientHeight = forms::readNumber(kMainWindowId, ids::图片框1, forms::property::kHeight) - kBoxEdges;
    const Placement shown = placePicture(clientWidth, clientHeight, width, height, DisplayMode::Fit);
    if (shown.width <= 0 || shown.height <= 0) return;
    const SourceWindow start = cropWindow(source.width, source.height, width, height, options.dragStart);
    // The picture follows the pointer: the window moves the other way.
    SourceWindow moved = start;
    moved.x -= (signedPlace(x) - options.dragX) * start.width / shown.width;
    moved.y -= (signedPlace(y) - options.dragY) * start.height / shown.height;
    const CropView wanted = viewOfWindow(source.width, source.height, moved, options.dragStart.zoom);
    const SourceWindow kept = cropWindow(source.width, source.height, width, height, wanted);
    const CropView view = viewOfWindow(source.width, source.height, kept, options.dragStart.zoom);
    if (view == options.crop) return;
    options.crop = view;
    resizeImage(options.latestWidth, options.latestHeight);
    if (PicBox* box = previewBox()) box->redraw();
}

void previewBoxReleased(std::int32_t, std::int32_t, std::int32_t) { outputOptions().dragging = false; }

void previewBoxDoubleClicked(std::int32_t, std::int32_t, std::int32_t) {
    if (!cropCanMove()) return;
    OutputOptions& options = outputOptions();
    options.crop.centreX = 0.5;
    options.crop.centreY = 0.5;
    remakeLatest();
}

void previewBoxWheel(std::int32_t, std::int32_t, std::int32_t keyState) {
    const std::int32_t turn = forms::wheelTurnOf(keyState);
    if (turn == 0 || !cropCanMove()) return;
    OutputOptions& options = outputOptions();
    const Bitmap& source = options.onWhite;
    const std::int32_t width = fitSide(options.latestWidth);
    const std::int32_t height = fitSide(options.latestHeight);
    const double most = maxCropZoom(source.width, source.height, width, height);
    const double zoom = std::clamp(options.crop.zoom * std::pow(kZoomPerNotch, static_cast<double>(turn) / forms::kWheelNotch), 1.0, most);
    if (zoom == options.crop.zoom) return;
    // The window shrinks or grows about its centre, and stays inside the source.
    const SourceWindow kept = cropWindow(source.width, source.height, width, height, {options.crop.centreX, options.crop.centreY, zoom});
    options.crop = viewOfWindow(source.width, source.height, kept, zoom);
    remakeLatest();
}

}  // namespace tavrel
