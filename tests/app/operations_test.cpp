// The user operations on the real window: taking in a dropped picture, square scaling, custom
// sizes and the ID-photo presets, driven through the controls as a user would.

#include <cmath>
#include <limits>

#include <QFileDialog>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include "app/operations.h"
#include "controls/pic_box.h"
#include "forms/common_dlg.h"
#include "image/bmp_export.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/registry.h"
#include "operations_fixture.h"

namespace tavrel::test_support {
namespace {

// kBrick is the colour that near() looks for, so a result's middle pixel can be traced back to the
// dropped picture rather than to a blank or built-in one.
constexpr Pixel kBrick = makePixel(200, 40, 40);  // far from the preview's green

using Size = std::pair<std::int32_t, std::int32_t>;

// The middle pixel of a BMP result.
Pixel middlePixel(const ByteBuffer& bmp) {
    // Returns 0 when the bytes do not parse as a bitmap or the width is zero, so a missing result
    // compares as black instead of failing here; a 20 x 20 square samples (10, 10).
    const std::optional<Bitmap> bitmap = bitmapFromBmp(bmp);
    if (!bitmap || bitmap->width == 0) return 0;
    return bitmap->at(bitmap->width / 2, bitmap->height / 2);
}

// Each of red, green and blue may differ by up to 3, which allows for small shifts in a solid
// colour after JPEG encoding and resampling; no other bits are compared.
bool near(Pixel a, Pixel b) {
    return std::abs(pixelRed(a) - pixelRed(b)) <= 3 && std::abs(pixelGreen(a) - pixelGreen(b)) <= 3 &&
           std::abs(pixelBlue(a) - pixelBlue(b)) <= 3;
}

// 0.9999999 counts as at least one while 0.99999989 does not, so the cut-off lies between them;
// NaN is never at least one, and 1e300 is.
TEST(TypedNumbers, AtLeastOneAllowsATenMillionthBelow) {
    struct Case {
        double value;
        bool atLeast;
    };
    const Case cases[] = {
        {1, true}, {0.9999999, true}, {0.99999989, false}, {0, false}, {-5, false}, {1e300, true},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(atLeastOne(c.value), c.atLeast);
    }
}

// The cases pin truncation toward zero (-2.5 gives -2) and keeping the low 32 bits: 2^32 + 1 gives
// 1, and 2^31 reads back as the int32 minimum; infinities, NaN and 1e19 all give 0.
TEST(TypedNumbers, WholePartTruncatesAndKeepsTheLow32Bits) {
    struct Case {
        double value;
        std::int32_t whole;
    };
    const Case cases[] = {
        {300.9, 300},
        {-2.5, -2},
        {4294967297.0, 1},                       // 2^32 + 1 wraps
        {2147483648.0, std::numeric_limits<std::int32_t>::min()},  // 2^31
        {-9223372036854775808.0, 0},             // -2^63: its low 32 bits
        {1e19, 0},                               // beyond 64 bits
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(wholePart(c.value), c.whole);
    }
}

// After the drop, sourceBytes, the PicBox picture property and the registry entry all describe the
// file, and the handle of the built-in picture no longer resolves.
TEST_F(OperationsTest, ADroppedJpegIsMeasuredShownAndBecomesTheSource) {
    const auto photo = folder_ / "photo.jpg";
    writeBytes(photo, encodeJpeg(solidBitmap(1024, 768, kBrick)));
    const ImageHandle builtIn = appState().sourceImage;
    ASSERT_NE(builtIn, 0u);

    dropFiles({photo});
    EXPECT_EQ(text(ids::原图片尺寸_标签), "图片原大小是： 1024 x 768");
    EXPECT_EQ(appState().sourcePath, photo.string());
    EXPECT_EQ(appState().sourceBytes, readBytes(photo));
    EXPECT_EQ(std::get<forms::Bytes>(forms::readProperty(kMainWindowId, ids::图片框1, PicBox::kPicture)),
              appState().sourceBytes);
    const DecodedImage* source = imageRegistry().find(appState().sourceImage);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->kind, ImageKind::Jpeg);
    EXPECT_EQ(imageRegistry().find(builtIn), nullptr);  // the previous source is gone
    // 1024 x 768 fitted to the 414-wide box keeps 4:3 as 414 x 310, and y = 55 centres those rows
    // in the box.
    EXPECT_EQ(shownPicture(), QRect(0, 55, 414, 310));
    EXPECT_TRUE(resultBytes().empty());  // dropping resizes nothing

    // The next slider move previews a square of the dropped picture.
    auto* slider = qobject_cast<QSlider*>(widget(ids::滑块_图片大小));
    // One Right key press moves the slider to 20 and previews a 20 x 20 square; it is shown
    // unscaled at (197, 200), where (414 - 20) / 2 = 197.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(text(ids::标签4), "当前图片大小：20");
    EXPECT_EQ(bmpSize(resultBytes()), Size(20, 20));
    EXPECT_TRUE(near(middlePixel(resultBytes()), kBrick));
    EXPECT_EQ(shownPicture(), QRect(197, 200, 20, 20));
}

// Each case first drops a decodable photo, so the 0 x 0 label, the zero sourceImage and the empty
// box can only come from the second drop.
TEST_F(OperationsTest, DropsThatNameNoPictureShowZerosAndABlankBox) {
    const auto notes = folder_ / "notes.txt";
    writeBytes(notes, ByteBuffer{'h', 'e', 'l', 'l', 'o', '\n'});
    const auto photo = folder_ / "photo.jpg";
    writeBytes(photo, encodeJpeg(solidBitmap(64, 48, kBrick)));
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> files;
        std::string path;  // what the handler was given
    };
    // Two files reach the handler as one string, each path followed by CRLF, and that string
    // decodes as no picture.
    const Case cases[] = {
        {"text file", {notes}, notes.string()},
        {"two files", {photo, photo}, photo.string() + "\r\n" + photo.string() + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropFiles({photo});  // something decodable first, so the change shows
        dropFiles(c.files);
        EXPECT_EQ(text(ids::原图片尺寸_标签), "图片原大小是： 0 x 0");
        EXPECT_EQ(appState().sourcePath, c.path);
        EXPECT_EQ(appState().sourceImage, 0u);
        EXPECT_TRUE(shownPicture().isEmpty());
        // The next resize is blank, at the size asked for.
        forms::writeProperty(kMainWindowId, ids::自定义_图片宽, 8, std::string("30"));
        forms::writeProperty(kMainWindowId, ids::自定义_图片高, 8, std::string("20"));
        click(ids::预览);
        const std::optional<Bitmap> result = bitmapFromBmp(resultBytes());
        ASSERT_TRUE(result);
        EXPECT_EQ(Size(result->width, result->height), Size(30, 20));
        EXPECT_FALSE(near(result->at(15, 10), kBrick));
    }
}

// PNG bytes under a .jpg name decode as ImageKind::Png, so the kind comes from the bytes, not from
// the extension.
TEST_F(OperationsTest, APngNamedJpgIsDecodedAsPng) {
    const auto disguised = folder_ / "photo.jpg";
    writeBytes(disguised, encodePng(solidBitmap(30, 20, kBrick)));
    dropFiles({disguised});
    EXPECT_EQ(text(ids::原图片尺寸_标签), "图片原大小是： 30 x 20");
    const DecodedImage* source = imageRegistry().find(appState().sourceImage);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->kind, ImageKind::Png);
}

// The registry holds the same count after five drops as before them, so each drop releases the
// previous source as it adds its own.
TEST_F(OperationsTest, RepeatedDropsKeepOnePictureAlive) {
    const auto photo = folder_ / "photo.png";
    writeBytes(photo, encodePng(solidBitmap(40, 30, kBrick)));
    const std::size_t atStart = imageRegistry().size();
    for (int drop = 0; drop < 5; ++drop) dropFiles({photo});
    // The built-in picture made way for the first drop, and each drop for the next.
    EXPECT_EQ(imageRegistry().size(), atStart);
    EXPECT_NE(imageRegistry().find(appState().sourceImage), nullptr);
}

TEST_F(OperationsTest, SliderPreviewsEveryPositionItReports) {
    auto* slider = qobject_cast<QSlider*>(widget(ids::滑块_图片大小));
    slider->setFocus();
    // For each key, the expected side is checked against squareSize, the result's size and 标签4,
    // and the shown square is capped at the box's 414 pixels.
    for (const auto& [key, side] : {std::pair{Qt::Key_End, 420}, std::pair{Qt::Key_PageUp, 410}, std::pair{Qt::Key_Home, 10}}) {
        SCOPED_TRACE(side);
        QTest::keyClick(slider, key);
        EXPECT_EQ(appState().squareSize, side);
        EXPECT_EQ(bmpSize(resultBytes()), Size(side, side));
        EXPECT_EQ(text(ids::标签4), "当前图片大小：" + std::to_string(side));
        EXPECT_EQ(shownPicture().size(), QSize(std::min(side, 414), std::min(side, 414)));  // fitted to the box
    }
}

// The size is set to 12 first so that the refused values can be seen to leave it untouched.
TEST_F(OperationsTest, SizeBoxRefusesValuesBelowOneAndKeepsTheSize) {
    typeInto(ids::编辑框1, "12");
    ASSERT_EQ(appState().squareSize, 12);
    struct Case {
        const char* typed;  // replaces the box's text key by key
        int boxes;          // one for each text change below 1
    };
    // "-5" is typed key by key as "-" and then "-5", and both texts are below 1, so it raises two
    // boxes where "0" and "-" raise one.
    for (const Case& c : {Case{"0", 1}, Case{"-", 1}, Case{"-5", 2}}) {
        SCOPED_TRACE(c.typed);
        const std::vector<ShownBox> shown = collectMessageBoxes([&] { typeInto(ids::编辑框1, c.typed); });
        ASSERT_EQ(static_cast<int>(shown.size()), c.boxes);
        for (const ShownBox& box : shown) {
            EXPECT_EQ(box.text, "哦喔！数值太小了！");
            EXPECT_EQ(box.title, "提示信息：");
            EXPECT_EQ(box.buttons, 1);
        }
        EXPECT_EQ(appState().squareSize, 12);
    }
    // Clearing the box is a change too.
    typeInto(ids::编辑框1, "7");
    auto* box = qobject_cast<QLineEdit*>(widget(ids::编辑框1));
    // Backspace on "7" leaves an empty box, which counts as below 1: one box comes up and
    // squareSize stays at 7.
    const std::vector<ShownBox> shown = collectMessageBoxes([&] { QTest::keyClick(box, Qt::Key_Backspace); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "哦喔！数值太小了！");
    EXPECT_EQ(appState().squareSize, 7);
    EXPECT_TRUE(resultBytes().empty());  // typing previews nothing
}

// 4294967297 is 2^32 + 1, and keeping its low 32 bits leaves 1.
TEST_F(OperationsTest, TenDigitSizesWrapAround32Bits) {
    typeInto(ids::编辑框1, "4294967297");
    EXPECT_EQ(appState().squareSize, 1);
}

// 确定 puts the typed side into the slider's property 19 and the QSlider itself without a message
// box, and previews a square of that side.
TEST_F(OperationsTest, ConfirmPreviewsTheTypedSquareAndMovesTheThumb) {
    for (const int side : {300, 420}) {
        SCOPED_TRACE(side);
        typeInto(ids::编辑框1, std::to_string(side));
        const std::vector<ShownBox> shown = collectMessageBoxes([&] { click(ids::按钮_确定); });
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(forms::readNumber(kMainWindowId, ids::滑块_图片大小, 19), side);
        EXPECT_EQ(qobject_cast<QSlider*>(widget(ids::滑块_图片大小))->value(), side);
        EXPECT_EQ(bmpSize(resultBytes()), Size(side, side));
        EXPECT_EQ(shownPicture().size(), QSize(std::min(side, 414), std::min(side, 414)));  // fitted to the box
        EXPECT_EQ(text(ids::标签4), "当前图片大小：0");  // only slider events write it
    }
}

// 500 is above the slider's top of 420, so 确定 shows one box, builds no result and leaves property
// 19 at 0; 按钮_保存 still builds the 500 x 500 BMP and writes exactly those bytes.
TEST_F(OperationsTest, ConfirmRefusesSquaresBeyondThePreviewButSaveTakesThem) {
    typeInto(ids::编辑框1, "500");
    const std::vector<ShownBox> shown = collectMessageBoxes([&] { click(ids::按钮_确定); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "数值超出预览范围建议保存后预览");
    EXPECT_EQ(shown[0].title, "提示信息：");
    EXPECT_EQ(shown[0].buttons, 1);
    EXPECT_TRUE(resultBytes().empty());
    EXPECT_EQ(forms::readNumber(kMainWindowId, ids::滑块_图片大小, 19), 0);

    const auto saved = folder_ / "square.bmp";
    saveThroughDialog([&] { click(ids::按钮_保存); }, saved);
    EXPECT_EQ(text(ids::提示_标签), "保存成功！");
    EXPECT_EQ(bmpSize(readBytes(saved)), Size(500, 500));
    EXPECT_EQ(readBytes(saved), resultBytes());
}

// With no size chosen yet, the saved BMP is 1 x 1 and 58 bytes: a 54-byte header plus 4 bytes for
// the single pixel's row.
TEST_F(OperationsTest, SaveBeforeAnySizeWritesTheOnePixelResult) {
    const auto saved = folder_ / "nothing-yet.bmp";
    saveThroughDialog([&] { click(ids::按钮_保存); }, saved);
    EXPECT_EQ(readBytes(saved).size(), 58u);
    EXPECT_EQ(bmpSize(readBytes(saved)), Size(1, 1));
}

// choosePreset(1) sets sizeMode 2 and previews 413 x 626 at once; in that mode 预览 leaves the
// preset result alone, even though 640 x 480 was written to the boxes.
TEST_F(OperationsTest, PresetsPreviewAtOnceAndMakePreviewInert) {
    forms::writeProperty(kMainWindowId, ids::自定义_图片宽, 8, std::string("640"));
    forms::writeProperty(kMainWindowId, ids::自定义_图片高, 8, std::string("480"));
    choosePreset(1);
    EXPECT_EQ(text(ids::提示_标签), "目前证件尺寸可能不准确，建议别保存使用！");
    EXPECT_EQ(appState().sizeMode, 2);
    EXPECT_EQ(bmpSize(resultBytes()), Size(413, 626));
    EXPECT_LE(shownPicture().height(), 420);  // reduced to fit the box
    EXPECT_LT(shownPicture().width(), 413);

    const ByteBuffer preset = resultBytes();
    click(ids::预览);
    EXPECT_EQ(resultBytes(), preset);

    // Typing a width returns sizeMode to 1, and 预览 then pairs the new width 64 with the height 480
    // still in its box.
    typeInto(ids::自定义_图片宽, "64");
    EXPECT_EQ(appState().sizeMode, 1);
    click(ids::预览);
    EXPECT_EQ(bmpSize(resultBytes()), Size(64, 480));

    // The largest preset shows reduced and centred.
    choosePreset(3);
    EXPECT_EQ(bmpSize(resultBytes()), Size(840, 1200));
    // 840 x 1200 scaled by 419 / 1200 gives about 293 x 419, and (414 - 293) / 2 rounds down to
    // the left offset of 60.
    EXPECT_EQ(shownPicture(), QRect(60, 0, 293, 419));
}

// Both buttons are tried for each empty or below-1 size; each click must raise exactly one box,
// open no file dialog and leave the result empty.
TEST_F(OperationsTest, CustomSizesBelowOneAreRefusedOnce) {
    struct Case {
        const char* width;
        const char* height;
    };
    for (const Case& c : {Case{"0", "5"}, Case{"-5", "5"}, Case{"5", ""}, Case{"", ""}}) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        forms::writeProperty(kMainWindowId, ids::自定义_图片宽, 8, std::string(c.width));
        forms::writeProperty(kMainWindowId, ids::自定义_图片高, 8, std::string(c.height));
        for (const forms::ControlId button : {ids::预览, ids::保存_按钮2}) {
            bool dialogShown = false;
            const QPointer<QTimer> watch = answerNextFileDialog([&](QFileDialog& dialog) {
                dialogShown = true;
                dialog.reject();
            });
            const std::vector<ShownBox> shown = collectMessageBoxes([&] { click(button); });
            // The watcher is deleted after each click because its callback captures dialogShown,
            // which belongs to this iteration.
            delete watch.data();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, "别闹哈...尺寸都木有");
            EXPECT_EQ(shown[0].title, "信息：");
            EXPECT_EQ(shown[0].buttons, 1);
            EXPECT_FALSE(dialogShown);
            EXPECT_TRUE(resultBytes().empty());
        }
    }
}

TEST_F(OperationsTest, CustomSizeIsPreviewedAndSaved) {
    typeInto(ids::自定义_图片宽, "640");
    typeInto(ids::自定义_图片高, "480");
    click(ids::预览);
    EXPECT_EQ(bmpSize(resultBytes()), Size(640, 480));
    // 640 x 480 is shown as 414 x 310 at y = 55, the same fit as the 1024 x 768 drop, since both
    // are 4:3.
    EXPECT_EQ(shownPicture(), QRect(0, 55, 414, 310));

    const auto saved = folder_ / "custom.png";
    saveThroughDialog([&] { click(ids::保存_按钮2); }, saved);
    EXPECT_EQ(text(ids::提示_标签), "保存成功！");
    // The file saved under a .png name decodes as PNG at the full 640 x 480, not at the reduced
    // size shown in the box.
    const std::optional<DecodedImage> decoded = decodeImageFile(saved.string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, ImageKind::Png);
    EXPECT_EQ(Size(decoded->width, decoded->height), Size(640, 480));
}

}  // namespace
}  // namespace tavrel::test_support
