// The output options through the real window: the preview box's pop-up menu opened by the mouse
// and the keyboard, the modes applied to every later result, the crop moved by a real drag, wheel
// and double click in the box, and a capped save through the real dialog.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "app/operations.h"
#include "app/output_options.h"
#include "controls/pic_box.h"
#include "image/bmp_export.h"
#include "image/decode.h"
#include "image/encode.h"
#include "operations_fixture.h"
#include "qt_test_support.h"

namespace tavrel::test_support {
namespace {

constexpr Pixel kBlack = makePixel(0, 0, 0);
constexpr Pixel kRed = makePixel(255, 0, 0);
constexpr Pixel kBlue = makePixel(0, 0, 255);
constexpr Pixel kWhite = makePixel(255, 255, 255);

// 400 x 200: a black strip on the left quarter, then red up to the middle and blue after it. A
// stretch keeps the black strip; a centred crop of an upright size shows only red and blue.
Bitmap stripedPicture() {
    Bitmap picture = solidBitmap(400, 200, kRed);
    for (std::int32_t y = 0; y < 200; ++y) {
        for (std::int32_t x = 0; x < 400; ++x) picture.row(y)[x] = x < 100 ? kBlack : x < 200 ? kRed : kBlue;
    }
    return picture;
}

Bitmap resultBitmap() {
    std::optional<Bitmap> bitmap = bitmapFromBmp(resultBytes());
    EXPECT_TRUE(bitmap) << "the result is not one of our BMP files";
    return bitmap ? std::move(*bitmap) : Bitmap{};
}

struct SeenMenu {
    bool shown = false;
    std::vector<std::string> texts;  // separators empty
    std::vector<bool> checked;
};

class OutputOptionsTest : public OperationsTest {
protected:
    PicBox* box() { return forms::controlAs<PicBox>(kMainWindowId, ids::图片框1); }

    // Runs `open`, which brings up the pop-up menu; records it and picks `row` with the mouse
    // (-1: dismissed with Esc).
    SeenMenu useMenu(const std::function<void()>& open, int row) {
        SeenMenu seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || seen.shown) return;
            seen.shown = true;
            poll.stop();
            for (QAction* action : menu->actions()) {
                seen.texts.push_back(action->isSeparator() ? std::string() : action->text().toStdString());
                seen.checked.push_back(action->isChecked());
            }
            if (row < 0) {
                QTest::keyClick(menu, Qt::Key_Escape);
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(row)).center());
            }
        });
        poll.start();
        open();
        return seen;
    }
    void rightClickBox() { QTest::mouseClick(box(), Qt::RightButton, {}, box()->rect().center()); }
    // Chooses a row of the box's menu by a right click; returns the message boxes that came up.
    std::vector<ShownBox> chooseFromMenu(int row) {
        std::vector<ShownBox> shown;
        const SeenMenu seen = useMenu([&] { shown = collectMessageBoxes([&] { rightClickBox(); }); }, row);
        EXPECT_TRUE(seen.shown) << "no menu came up";
        return shown;
    }
    // Opens the cap dialog from the menu and types `typed` into it; returns whether 确定 was on,
    // and accepts it when it was (otherwise cancels).
    bool setCap(const std::string& typed, std::string* kept = nullptr) {
        bool okEnabled = false;
        bool answered = false;
        const QPointer<QTimer> poll = answerNextModal<QDialog>([&](QDialog& dialog) {
            answered = true;
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("numberEdit"));
            if (!edit) {
                ADD_FAILURE() << "the cap dialog has no number box";
                dialog.reject();
                return;
            }
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QString::fromStdString(typed));
            if (kept) *kept = edit->text().toStdString();
            QPushButton* ok = nullptr;
            for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
                if (button->text() == QString::fromUtf8("确定")) ok = button;
            }
            okEnabled = ok && ok->isEnabled();
            if (okEnabled) {
                ok->click();
            } else {
                dialog.reject();
            }
        });
        chooseFromMenu(4);
        delete poll.data();  // it refers to this call's locals
        EXPECT_TRUE(answered) << "no cap dialog came up";
        return okEnabled;
    }
    void dropPicture(const Bitmap& picture, const char* name) {
        const auto path = folder_ / name;
        writeBytes(path, encodePng(picture));
        dropFiles({path});
        ASSERT_NE(appState().sourceImage, 0u);
    }
    void wheel(int notches) {
        const QPointF at = box()->rect().center();
        QWheelEvent event(at, box()->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivered as the platform delivers it (sendEvent would mark it as the program's own).
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(box(), &event);
    }
};

TEST_F(OutputOptionsTest, TheMenuComesFromARightClickTheMenuKeyAndShiftF10) {
    const std::vector<std::string> items = {"拉伸到目标尺寸", "裁切填满（保持比例）", "留白适应（保持比例）", "",
                                            "JPG 文件大小上限…"};
    const SeenMenu clicked = useMenu([&] { rightClickBox(); }, -1);
    ASSERT_TRUE(clicked.shown);
    EXPECT_EQ(clicked.texts, items);
    EXPECT_EQ(clicked.checked, (std::vector<bool>{true, false, false, false, false}));

    auto* sizeBox = qobject_cast<QLineEdit*>(widget(ids::编辑框1));
    ASSERT_NE(sizeBox, nullptr);
    sizeBox->setFocus();
    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key& key : {Key{"Menu", Qt::Key_Menu, Qt::NoModifier}, Key{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key.name);
        const SeenMenu seen = useMenu([&] { QTest::keyClick(sizeBox, key.key, key.modifiers); }, -1);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.texts, items);
    }
    EXPECT_EQ(text(ids::编辑框1), "") << "the keys reached no edit box";

    // The cap shows in its item once set; an empty box takes it off again.
    ASSERT_TRUE(setCap("30"));
    EXPECT_EQ(useMenu([&] { rightClickBox(); }, -1).texts.back(), "JPG 文件大小上限：30 KB…");
    ASSERT_TRUE(setCap(""));
    EXPECT_EQ(useMenu([&] { rightClickBox(); }, -1).texts.back(), "JPG 文件大小上限…");
}

TEST_F(OutputOptionsTest, TheCapDialogRefusesLettersSignsAndHugeNumbers) {
    struct Case {
        const char* typed;
        const char* kept;  // what the box holds after typing
        bool accepted;
    };
    const Case cases[] = {
        {"abc", "", true},               // nothing got in: empty is no cap
        {"-5", "5", true},               // the sign did not get in
        {"12345678", "1234567", false},  // one digit too many is refused, and the rest is above the largest
        {"1048577", "1048577", false},
        {"1048576", "1048576", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string kept;
        EXPECT_EQ(setCap(c.typed, &kept), c.accepted);
        EXPECT_EQ(kept, c.kept);
    }
    EXPECT_EQ(outputOptions().capKilobytes, 1048576);
}

TEST_F(OutputOptionsTest, ChoosingAModeRemakesTheLatestResultAtOnceAndStretchIsUnchanged) {
    dropPicture(stripedPicture(), "striped.png");
    choosePreset(0);  // 295 x 413, stretched as ever
    const ByteBuffer stretched = resultBytes();
    ASSERT_EQ(resultBitmap().at(0, 200), kBlack);

    EXPECT_TRUE(chooseFromMenu(1).empty()) << "no message box for a mode";
    Bitmap cover = resultBitmap();
    ASSERT_EQ(cover.width, 295);
    ASSERT_EQ(cover.height, 413);
    EXPECT_EQ(cover.at(0, 200), kRed);
    EXPECT_EQ(cover.at(294, 200), kBlue);
    EXPECT_EQ(box()->shownBitmap(), appState().result.get()) << "the box shows the result itself";

    EXPECT_TRUE(chooseFromMenu(2).empty());
    const Bitmap contain = resultBitmap();
    EXPECT_EQ(contain.at(147, 0), kWhite);
    EXPECT_EQ(contain.at(0, 206), kBlack);
    EXPECT_EQ(contain.at(147, 412), kWhite);

    EXPECT_TRUE(chooseFromMenu(0).empty());
    EXPECT_EQ(resultBytes(), stretched) << "stretch is the seed's result, bit for bit";
    EXPECT_EQ(useMenu([&] { rightClickBox(); }, -1).checked, (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(OutputOptionsTest, TheModeAppliesToTheSliderTheButtonsAndTheSave) {
    dropPicture(stripedPicture(), "striped.png");
    chooseFromMenu(2);  // pad to fit; no result yet, so nothing is remade
    EXPECT_TRUE(resultBytes().empty());

    auto* slider = qobject_cast<QSlider*>(widget(ids::滑块_图片大小));
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    Bitmap square = resultBitmap();
    EXPECT_EQ(square.width, square.height);
    EXPECT_EQ(square.at(square.width / 2, 0), kWhite) << "slider";

    typeInto(ids::自定义_图片宽, "100");
    typeInto(ids::自定义_图片高, "100");
    click(ids::预览);
    EXPECT_EQ(resultBitmap().at(50, 0), kWhite) << "预览";
    EXPECT_EQ(resultBitmap().at(0, 50), kBlack);

    typeInto(ids::编辑框1, "60");
    click(ids::按钮_确定);
    EXPECT_EQ(resultBitmap().width, 60);
    EXPECT_EQ(resultBitmap().at(30, 0), kWhite) << "确定";

    saveThroughDialog([&] { click(ids::按钮_保存); }, folder_ / "square.bmp");
    const std::optional<DecodedImage> saved = decodeImageFile((folder_ / "square.bmp").string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(readBytes(folder_ / "square.bmp"), resultBytes());
    EXPECT_EQ(resultBitmap().at(30, 0), kWhite) << "保存";
}

TEST_F(OutputOptionsTest, ADragMovesTheCropTheWheelZoomsAndADoubleClickRecentres) {
    dropPicture(stripedPicture(), "striped.png");
    choosePreset(0);
    // In stretch mode a drag moves nothing.
    const QPoint middle = box()->rect().center();
    QTest::mousePress(box(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(box(), middle + QPoint(100, 0));
    QTest::mouseRelease(box(), Qt::LeftButton, {}, middle + QPoint(100, 0));
    EXPECT_EQ(outputOptions().crop, CropView{});

    chooseFromMenu(1);
    const ByteBuffer centred = resultBytes();
    // Dragged right, the picture follows the pointer: the window moves left onto the black strip.
    QTest::mousePress(box(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(box(), middle + QPoint(40, 0));
    EXPECT_LT(outputOptions().crop.centreX, 0.5);
    EXPECT_NE(resultBytes(), centred);
    QTest::mouseMove(box(), middle + QPoint(400, 0));  // far beyond: the window stops at the edge
    QTest::mouseRelease(box(), Qt::LeftButton, {}, middle + QPoint(400, 0));
    EXPECT_EQ(resultBitmap().at(0, 200), kBlack);
    EXPECT_EQ(resultBitmap().at(294, 200), kRed);
    EXPECT_EQ(box()->shownBitmap(), appState().result.get()) << "the box shows the result itself";

    // The position carries over to later sizes of the same source.
    choosePreset(2);
    EXPECT_EQ(resultBitmap().at(0, 120), kBlack);

    wheel(1);
    EXPECT_DOUBLE_EQ(outputOptions().crop.zoom, kZoomPerNotch);
    wheel(-3);
    EXPECT_DOUBLE_EQ(outputOptions().crop.zoom, 1.0) << "never beyond the source's edges";

    QTest::mouseDClick(box(), Qt::LeftButton, {}, middle);
    EXPECT_DOUBLE_EQ(outputOptions().crop.centreX, 0.5);
    choosePreset(0);
    EXPECT_EQ(resultBytes(), centred);

    // A new picture starts centred, and a drop on the box is still a drop.
    wheel(2);
    dropPicture(stripedPicture(), "again.png");
    EXPECT_EQ(outputOptions().crop, CropView{});
    EXPECT_EQ(text(ids::原图片尺寸_标签), "图片原大小是： 400 x 200");
}

TEST_F(OutputOptionsTest, ACropDragWithoutASourcePictureDoesNothing) {
    chooseFromMenu(1);
    const auto junk = folder_ / "junk.jpg";
    writeBytes(junk, ByteBuffer{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    dropFiles({junk});
    ASSERT_EQ(appState().sourceImage, 0u);
    choosePreset(0);
    const ByteBuffer blank = resultBytes();
    const QPoint middle = box()->rect().center();
    QTest::mousePress(box(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(box(), middle + QPoint(50, 20));
    QTest::mouseRelease(box(), Qt::LeftButton, {}, middle + QPoint(50, 20));
    wheel(1);
    EXPECT_EQ(outputOptions().crop, CropView{});
    EXPECT_EQ(resultBytes(), blank);
}

TEST_F(OutputOptionsTest, ACappedSaveFitsTheCapOrWritesNothingAndSaysWhy) {
    // A smooth picture meets 30 KB as a 1 寸 JPEG; noise as a 5 寸 one cannot at any quality.
    Bitmap smooth = solidBitmap(600, 800, 0);
    for (std::int32_t y = 0; y < 800; ++y) {
        for (std::int32_t x = 0; x < 600; ++x) smooth.row(y)[x] = makePixel(static_cast<std::uint8_t>(x * 255 / 600), static_cast<std::uint8_t>(y * 255 / 800), 80);
    }
    dropPicture(smooth, "smooth.png");
    ASSERT_TRUE(setCap("30"));
    choosePreset(0);
    saveThroughDialog([&] { click(ids::保存_按钮2); }, folder_ / "capped.jpg");
    EXPECT_EQ(text(ids::提示_标签), "保存成功！");
    const std::uintmax_t size = std::filesystem::file_size(folder_ / "capped.jpg");
    EXPECT_LE(size, 30u * 1024);
    const std::optional<DecodedImage> capped = decodeImageFile((folder_ / "capped.jpg").string());
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->kind, ImageKind::Jpeg);
    EXPECT_EQ(capped->width, 295);
    std::filesystem::remove(folder_ / "capped.jpg");  // the dialog offers the last name next time

    Bitmap noise = solidBitmap(840, 1200, 0);
    std::uint32_t state = 1;
    for (Pixel& p : noise.pixels) {
        state = state * 1664525u + 1013904223u;
        p = state >> 8;
    }
    dropPicture(noise, "noise.png");
    choosePreset(3);
    std::vector<ShownBox> shown;
    saveThroughDialog([&] { shown = collectMessageBoxes([&] { click(ids::保存_按钮2); }); }, folder_ / "too-big.jpg");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("上限"), std::string::npos) << shown[0].text;
    EXPECT_EQ(text(ids::提示_标签), "保存失败...");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "too-big.jpg"));

    // PNG ignores the cap.
    saveThroughDialog([&] { click(ids::保存_按钮2); }, folder_ / "whole.png");
    EXPECT_EQ(text(ids::提示_标签), "保存成功！");
    EXPECT_GT(std::filesystem::file_size(folder_ / "whole.png"), 30u * 1024);
}

// tavrel-cli's --fit and --max-kb run the window's own code: for the same source, size, mode and
// centred crop, the window's saved file and the CLI's are the same bytes.
TEST_F(OutputOptionsTest, TheWindowsSavedResultsAreTheCommandLinesBytes) {
    dropPicture(stripedPicture(), "striped.png");
    ASSERT_TRUE(setCap("4"));  // below every uncapped file here: the search runs
    struct Case {
        int menuRow;
        const char* name;
        const char* options;
    };
    const Case cases[] = {
        {1, "cover.bmp", "--fit cover"},
        {2, "contain.bmp", "--fit contain"},
        {1, "cover.jpg", "--fit cover --max-kb 4"},
        {2, "contain.jpg", "--fit contain --max-kb 4"},
        {0, "stretch.jpg", "--max-kb 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseFromMenu(c.menuRow);
        choosePreset(0);
        const auto saved = folder_ / c.name;
        saveThroughDialog([&] { click(ids::保存_按钮2); }, saved);
        ASSERT_EQ(text(ids::提示_标签), "保存成功！");
        const auto made = folder_ / (std::string("cli-") + c.name);
        const std::string command = std::string("'" TAVREL_CLI_PATH "' resize '") + (folder_ / "striped.png").string() +
                                    "' --preset 1 '" + made.string() + "' " + c.options;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const ByteBuffer window = readBytes(saved);
        EXPECT_FALSE(window.empty());
        EXPECT_EQ(window, readBytes(made));
        std::filesystem::remove(saved);  // the dialog offers the last name next time
    }
}

}  // namespace
}  // namespace tavrel::test_support
