#include "app/operations.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "app/output_options.h"
#include "app/window_description.h"
#include "controls/draw_panel.h"
#include "controls/pic_box.h"
#include "forms/clipboard.h"
#include "forms/combo_box.h"
#include "forms/common_dlg.h"
#include "forms/conversions.h"
#include "forms/edit_box.h"
#include "forms/form_layer.h"
#include "forms/label.h"
#include "forms/message_box.h"
#include "forms/slider_bar.h"
#include "forms/user_folders.h"
#include "image/bmp_export.h"
#include "image/encode.h"
#include "image/file_io.h"
#include "image/registry.h"

namespace tavrel {
namespace {

constexpr const char* kHintCaption = "提示信息：";
constexpr const char* kTooSmall = "哦喔！数值太小了！";
constexpr const char* kBeyondPreview = "数值超出预览范围建议保存后预览";
constexpr const char* kNoSize = "别闹哈...尺寸都木有";
constexpr const char* kPresetWarning = "目前证件尺寸可能不准确，建议别保存使用！";
constexpr const char* kSaved = "保存成功！";
constexpr const char* kSaveFailed = "保存失败...";
constexpr const char* kOpenTitle = "打开图片";
// Every kind the decoders read, by the names such files usually have (upper case matches too);
// the second entry is for pictures with other names, recognised by their bytes all the same.
constexpr const char* kOpenFilter =
    "图片文件|*.jpg;*.jpeg;*.jpe;*.jfif;*.png;*.bmp;*.dib;*.gif;*.ico;*.cur;*.pcx;*.heic;*.heif;*.hif;*.avif;"
    "*.webp;*.tif;*.tiff|所有文件|*|";

struct Size {
    std::int32_t width;
    std::int32_t height;
};

double boxNumber(forms::ControlId box) {
    return forms::textToNumber(forms::readText(kMainWindowId, box, forms::EditBox::kContent));
}

void setCaption(forms::ControlId label, const std::string& text) {
    forms::writeProperty(kMainWindowId, label, forms::Label::kCaption, text);
}

PicBox* previewBox() { return forms::controlAs<PicBox>(kMainWindowId, ids::图片框1); }

// The result is already the box's picture; previews repaint the box and hand it over once more.
void previewResult() {
    if (PicBox* box = previewBox()) {
        box->redraw();
        box->showBitmap(appState().result);
    }
}

// The size the two custom boxes ask for, or nothing after telling the user there is none.
std::optional<Size> customSize() {
    const double width = boxNumber(ids::自定义_图片宽);
    if (!atLeastOne(width)) {
        forms::messageBox(kNoSize);
        return std::nullopt;
    }
    const double height = boxNumber(ids::自定义_图片高);
    if (!atLeastOne(height)) {
        forms::messageBox(kNoSize);
        return std::nullopt;
    }
    return Size{wholePart(width), wholePart(height)};
}

// The folder a path lies in; empty for a name without one (only full paths are remembered).
std::string folderOf(const std::string& path) {
    if (path.empty() || path.front() != '/') return {};
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

const char* formatName(EncodedFormat format) {
    switch (format) {
        case EncodedFormat::Jpeg: return "JPEG";
        case EncodedFormat::Png: return "PNG";
        case EncodedFormat::Bmp: break;
    }
    return "BMP";
}

// Why the system refused a write, in the user's words.
std::string writeFailureReason(int errorNumber) {
    switch (errorNumber) {
        case EACCES:
        case EPERM: return "没有写入权限";
        case EROFS: return "只读的文件系统";
        case ENOSPC:
        case EDQUOT: return "磁盘空间不足";
        case ENOENT: return "文件夹不存在";
        case ENOTDIR: return "路径中有一段不是文件夹";
        case EISDIR: return "这是一个文件夹";
        default: break;
    }
    return std::string(std::strerror(errorNumber)) + "（errno " + std::to_string(errorNumber) + "）";
}

// What a save wrote, or why it wrote nothing: the tip of 提示_标签.
struct SaveReport {
    bool ok = false;
    std::string tip;
};

// Writes the result in the format the name asks for; a name without a known extension gets the
// format of the filter entry the user chose. An empty result (no memory for its size) is a failure,
// never an empty file reported as saved. A .bmp is the result's exact BMP, without a print
// resolution; JPEG and PNG carry the preset's.
SaveReport writeResult(const std::string& path, const std::string& chosenPattern) {
    const AppState& state = appState();
    const std::shared_ptr<const Bitmap> result = state.result;
    const std::string failed = "未保存：" + path + "\n原因：";
    if (!result) return {false, failed + "没有结果可存（内存不足）"};
    const EncodedFormat format = formatForName(path, formatForName(chosenPattern, EncodedFormat::Bmp));
    EncodeOptions options;
    options.dotsPerInch = format == EncodedFormat::Bmp ? 0 : state.resultDotsPerInch;
    int errorNumber = 0;
    WriteOptions writing;
    writing.errorNumber = &errorNumber;
    std::uint64_t writtenBytes = 0;
    WriteOutcome outcome = WriteOutcome::Failed;
    if (format == EncodedFormat::Bmp) {
        // Row by row, so a result of the largest sizes is never held twice.
        outcome = writeFileAtomically(
            path, [&result](const WriteBytes& write) { return writeBmp(*result, write); }, writing);
        writtenBytes = kBmpHeaderBytes + bmpStride(result->width) * static_cast<std::uint64_t>(result->height);
    } else {
        const ByteBuffer encoded = encodeForSave(*result, path, format, options);  // under the JPG cap when one is set
        if (encoded.empty()) return {false, failed + (format == EncodedFormat::Jpeg && jpegCapSet() ? std::string("JPG 文件大小上限内放不下这个像素尺寸") : "无法编码为 " + std::string(formatName(format)) + "（内存不足）")};
        outcome = writeFileAtomically(path, encoded, writing);
        writtenBytes = encoded.size();
    }
    if (outcome != WriteOutcome::Written) return {false, failed + writeFailureReason(errorNumber != 0 ? errorNumber : EIO)};

    std::string tip = "已保存：" + path + "\n" + std::to_string(result->width) + " × " + std::to_string(result->height) +
                      " 像素，" + formatName(format) + "，" + std::to_string(writtenBytes) + " 字节，";
    tip += options.dotsPerInch > 0 ? "打印分辨率 " + std::to_string(options.dotsPerInch) + " dpi" : "未记打印分辨率";
    return {true, tip};
}

// After a preset's resize: the print resolution its saves carry.
void keepPresetResolution(const AppState& state) {
    for (const PhotoPreset& preset : kPhotoPresets) {
        if (preset.width == state.presetWidth && preset.height == state.presetHeight) {
            appState().resultDotsPerInch = preset.dotsPerInch;
            return;
        }
    }
}

// Nothing resizes while a picture is taken in, so the old source can go before the new one is
// decoded: two big photos never need memory at once. The box shares the picture it shows, so it
// lets go too, or the old photo would live on.
void letSourceGo() {
    if (const ImageHandle previous = std::exchange(appState().sourceImage, 0)) imageRegistry().release(previous);
    if (PicBox* box = previewBox()) box->setPicture({});
    newSourceTaken();
}

// The intake's steps once the picture's bytes are here, whichever way they came: one decode
// serves the measuring, the preview and the new source.
void takeIn(std::string path, ByteBuffer bytes) {
    AppState& state = appState();
    ImageRegistry& registry = imageRegistry();
    const ImageHandle taken = registry.loadImage(bytes);
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (const auto* canvas = forms::controlAs<DrawPanel>(kMainWindowId, ids::画板1)) {
        width = canvas->imageWidth(registry, taken);
        height = canvas->imageHeight(registry, taken);
    }
    setCaption(ids::原图片尺寸_标签, "图片原大小是： " + forms::numberToText(width) + " x " + forms::numberToText(height));

    state.sourcePath.swap(path);
    state.sourceBytes.swap(bytes);
    ByteBuffer().swap(bytes);
    // The box shows the file itself, as it came; an undecodable one leaves it blank.
    if (PicBox* box = previewBox()) box->setPicture(state.sourceBytes, registry.share(taken));
    state.sourceImage = taken;
}

}  // namespace

bool atLeastOne(double value) { return value - 1 >= -0.0000001; }

std::int32_t wholePart(double value) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!(value >= -kTwoTo63 && value < kTwoTo63)) return 0;  // NaN fails both tests
    const auto whole = static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

std::string dialogStartFolder() {
    // The latest drop or save while its folder is still there; else the user's pictures or home.
    const std::string& recent = appState().recentFolder;
    if (forms::isFolder(recent)) return recent;
    std::string pictures = forms::picturesFolder();
    return pictures.empty() ? forms::homeFolder() : pictures;
}

void resizeImage(std::int32_t width, std::int32_t height) {
    AppState& state = appState();
    state.resultDotsPerInch = 0;  // a preset sets its own once the result is made
    PicBox* box = previewBox();
    // Every call replaces the result, so the previous one, and the box's copy of it, go before
    // the new one is made: two big results never need memory at once. Nothing is painted between.
    state.result.reset();
    if (box) box->showBitmap(nullptr);
    Bitmap result = makeResult(width, height);  // the stretch, or the fit the menu chose
    if (!result.pixels.empty()) state.result = std::make_shared<const Bitmap>(std::move(result));
    if (box) box->showBitmap(state.result);
}

void saveResult() {
    auto* dialog = forms::controlAs<forms::CommonDlg>(kMainWindowId, ids::通用对话框1);
    if (!dialog) return;
    // The dialog starts in the user's folders, never the program's own.
    forms::writeProperty(kMainWindowId, ids::通用对话框1, forms::CommonDlg::kInitialDirectory, dialogStartFolder());
    // Cancelling saves nothing and leaves the status label as it was.
    if (!dialog->showDialog()) return;
    const std::string path = forms::readText(kMainWindowId, ids::通用对话框1, forms::CommonDlg::kFileName);
    if (std::string folder = folderOf(path); !folder.empty()) appState().recentFolder = std::move(folder);
    const SaveReport report = writeResult(path, dialog->chosenPattern());
    setCaption(ids::提示_标签, report.ok ? kSaved : kSaveFailed);
    forms::setToolTip(kMainWindowId, ids::提示_标签, report.tip);
}

void imageIntake(const std::string& droppedPaths) {
    // The next save dialog starts beside the dropped picture; a list of several names is no path.
    if (droppedPaths.find_first_of("\r\n") == std::string::npos) {
        if (std::string folder = folderOf(droppedPaths); !folder.empty()) appState().recentFolder = std::move(folder);
    }
    // The old picture goes before the file is read: two big files never need memory at once.
    letSourceGo();
    ByteBuffer bytes = readFile(droppedPaths);
    takeIn(droppedPaths, std::move(bytes));
}

void imageIntakeFromBytes(ByteBuffer bytes) {
    letSourceGo();
    takeIn(std::string(), std::move(bytes));
}

void pastePicture() {
    forms::ClipboardPicture pasted = forms::clipboardPicture();
    if (!pasted.path.empty()) {
        imageIntake(pasted.path);
    } else if (!pasted.bytes.empty()) {
        imageIntakeFromBytes(std::move(pasted.bytes));
    }
}

void openPicture() {
    // It starts where the save dialog would.
    const std::string path = forms::askFileToOpen(kOpenTitle, kOpenFilter, dialogStartFolder());
    if (!path.empty()) imageIntake(path);
}

void sliderPositionChanged() {
    AppState& state = appState();
    state.squareSize = forms::readNumber(kMainWindowId, ids::滑块_图片大小, forms::SliderBar::kPosition);
    resizeImage(state.squareSize, 0);
    previewResult();
    const std::int32_t position = forms::readNumber(kMainWindowId, ids::滑块_图片大小, forms::SliderBar::kPosition);
    setCaption(ids::标签4, "当前图片大小：" + forms::numberToText(position));
}

void sizeBoxTextChanged() {
    const double typed = boxNumber(ids::编辑框1);
    if (!atLeastOne(typed)) {
        forms::messageBox(kTooSmall, forms::kOkOnly, kHintCaption);
        return;
    }
    appState().squareSize = wholePart(typed);
}

void squarePreview() {
    const AppState& state = appState();
    if (state.squareSize > kMaxPreviewSquare) {
        forms::messageBox(kBeyondPreview, forms::kOkOnly, kHintCaption);
        return;
    }
    // The thumb follows the box's text as it reads now; the slider reports no change for it.
    forms::writeProperty(kMainWindowId, ids::滑块_图片大小, forms::SliderBar::kPosition, wholePart(boxNumber(ids::编辑框1)));
    resizeImage(state.squareSize, 0);
    previewResult();
}

void squareSave() {
    resizeImage(appState().squareSize, 0);
    saveResult();
}

void presetChosen() {
    AppState& state = appState();
    setCaption(ids::提示_标签, kPresetWarning);
    state.sizeMode = static_cast<std::int32_t>(SizeMode::Preset);
    const std::int32_t selection = forms::readNumber(kMainWindowId, ids::组合框1, forms::ComboBox::kSelection);
    if (selection < 0 || selection >= static_cast<std::int32_t>(std::size(kPhotoPresets))) return;
    const PhotoPreset& preset = kPhotoPresets[selection];
    state.presetWidth = preset.width;
    state.presetHeight = preset.height;
    resizeImage(state.presetWidth, state.presetHeight);
    keepPresetResolution(state);
    previewResult();
}

void customWidthChanged() { appState().sizeMode = static_cast<std::int32_t>(SizeMode::CustomBoxes); }

void customPreview() {
    if (appState().sizeMode != static_cast<std::int32_t>(SizeMode::CustomBoxes)) return;
    const std::optional<Size> size = customSize();
    if (!size) return;
    resizeImage(size->width, size->height);
    previewResult();
}

void customSave() {
    AppState& state = appState();
    if (state.sizeMode == static_cast<std::int32_t>(SizeMode::CustomBoxes)) {
        const std::optional<Size> size = customSize();
        if (!size) return;
        resizeImage(size->width, size->height);
    } else {
        resizeImage(state.presetWidth, state.presetHeight);
        keepPresetResolution(state);
    }
    saveResult();
}

}  // namespace tavrel
