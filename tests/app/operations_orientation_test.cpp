// A phone photo stored sideways comes into the window upright: the original-size label, the
// preview and every result see the picture as it is meant to be seen, for each orientation.

#include <QImage>
#include <QSlider>
#include <QTest>

#include <array>
#include <cstdlib>
#include <string>

#include "controls/pic_box.h"
#include "image/decode.h"
#include "image/encode.h"
#include "intake_fixtures.h"
#include "operations_fixture.h"

namespace tavrel::test_support {
namespace {

constexpr Pixel kRed = makePixel(255, 0, 0), kGreen = makePixel(0, 255, 0), kBlue = makePixel(0, 0, 255),
                kWhite = makePixel(255, 255, 255);

// The stored photo: red top left, green top right, blue bottom left, white bottom right.
Bitmap storedQuadrants() {
    Bitmap picture = solidBitmap(64, 32, kRed);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const bool right = x >= 32, bottom = y >= 16;
            picture.row(y)[x] = !bottom ? (right ? kGreen : kRed) : (right ? kWhite : kBlue);
        }
    }
    return picture;
}

bool near(QRgb shown, Pixel expected) {
    return std::abs(qRed(shown) - pixelRed(expected)) <= 24 && std::abs(qGreen(shown) - pixelGreen(expected)) <= 24 &&
           std::abs(qBlue(shown) - pixelBlue(expected)) <= 24;
}

TEST_F(OperationsTest, ADroppedPhotoIsMeasuredShownAndResizedUprightInEachOrientation) {
    const struct {
        std::uint16_t value;
        bool sidesSwap;
        std::array<Pixel, 4> corners;  // top left, top right, bottom left, bottom right
    } cases[] = {
        {1, false, {kRed, kGreen, kBlue, kWhite}},  {2, false, {kGreen, kRed, kWhite, kBlue}},
        {3, false, {kWhite, kBlue, kGreen, kRed}},  {4, false, {kBlue, kWhite, kRed, kGreen}},
        {5, true, {kRed, kBlue, kGreen, kWhite}},   {6, true, {kBlue, kRed, kWhite, kGreen}},
        {7, true, {kWhite, kGreen, kBlue, kRed}},   {8, true, {kGreen, kWhite, kRed, kBlue}},
    };
    const ByteBuffer stored = encodeJpeg(storedQuadrants());
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.value));
        const auto photo = folder_ / ("photo-" + std::to_string(c.value) + ".jpg");
        writeBytes(photo, test::withJpegExif(stored, test::exifBlock(c.value)));
        dropFiles({photo});
        EXPECT_EQ(text(ids::原图片尺寸_标签), c.sidesSwap ? "图片原大小是： 32 x 64" : "图片原大小是： 64 x 32");

        // The preview: the picture's rectangle in the box and the colour a little in from each corner.
        const QRect shown = shownPicture();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.width() < shown.height(), c.sidesSwap);
        auto* box = forms::controlAs<PicBox>(kMainWindowId, ids::图片框1);
        ASSERT_NE(box, nullptr);
        const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inBox = shown.translated(box->clientArea().topLeft());
        const int inset = std::max(2, std::min(inBox.width(), inBox.height()) / 8);
        const std::array<QPoint, 4> at = {inBox.topLeft() + QPoint(inset, inset), inBox.topRight() + QPoint(-inset, inset),
                                          inBox.bottomLeft() + QPoint(inset, -inset),
                                          inBox.bottomRight() + QPoint(-inset, -inset)};
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_TRUE(near(image.pixel(at[i]), c.corners[i])) << "preview corner " << i << ": " << std::hex
                                                                 << image.pixel(at[i]);
        }

        // A result of the typed size is the upright picture stretched.
        auto* slider = qobject_cast<QSlider*>(widget(ids::滑块_图片大小));
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        ASSERT_FALSE(resultBytes().empty());
        const std::optional<DecodedImage> result = decodeImage(resultBytes());
        ASSERT_TRUE(result.has_value());
        const std::int32_t side = result->width;
        const std::array<std::pair<std::int32_t, std::int32_t>, 4> resultAt = {
            {{1, 1}, {side - 2, 1}, {1, side - 2}, {side - 2, side - 2}}};
        for (std::size_t i = 0; i < resultAt.size(); ++i) {
            const std::uint32_t got = test::shownPixelAt(*result, resultAt[i].first, resultAt[i].second);
            EXPECT_TRUE(near(qRgb(int(got >> 16 & 0xFF), int(got >> 8 & 0xFF), int(got & 0xFF)), c.corners[i]))
                << "result corner " << i << ": " << std::hex << got;
        }
    }
}

}  // namespace
}  // namespace tavrel::test_support
