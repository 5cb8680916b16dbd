// The program on a user's desktop: where the save dialog starts, what a save tells in the status
// label's tip, the print resolution of preset results, and the toolkit's own texts in Chinese.

#include <gmock/gmock.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/operations.h"
#include "file_io_support.h"
#include "forms/common_dlg.h"
#include "forms/form_layer.h"
#include "image/decode.h"
#include "image/encode.h"
#include "operations_fixture.h"
#include "print_resolution.h"
#include "qt_test_support.h"

namespace tavrel::test_support {
namespace {

// Sets an environment variable for as long as it lives, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The real window with a home folder of its own: no Pictures folder until a test makes one, and
// no desktop settings naming another.
class DesktopTest : public OperationsTest {
protected:
    void SetUp() override {
        OperationsTest::SetUp();
        userHome_ = folder_ / "home";
        photos_ = folder_ / "photos";
        std::filesystem::create_directories(userHome_);
        std::filesystem::create_directories(photos_);
        std::filesystem::create_directories(folder_ / "config");
        home_env_.emplace("HOME", userHome_.string());
        config_env_.emplace("XDG_CONFIG_HOME", (folder_ / "config").string());
        writeBytes(photos_ / "in.png", encodePng(solidBitmap(64, 48, makePixel(200, 30, 30))));
    }
    void TearDown() override {
        config_env_.reset();
        home_env_.reset();
        OperationsTest::TearDown();
    }

    // Where the next save dialog starts and the name it offers; the dialog is cancelled.
    struct Start {
        std::string folder;
        std::string name;
    };
    Start nextDialogStart() {
        Start start;
        const QPointer<QTimer> poll = answerNextFileDialog([&](QFileDialog& dialog) {
            start.folder = dialog.directory().absolutePath().toStdString();
            if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) start.name = name->text().toStdString();
            dialog.reject();
        });
        click(ids::按钮_保存);
        delete poll.data();
        return start;
    }

    static std::string tip() {
        auto* label = widget(ids::提示_标签);
        return label ? label->toolTip().toStdString() : std::string();
    }

    std::filesystem::path userHome_;
    std::filesystem::path photos_;
    std::optional<ScopedEnvironment> home_env_;
    std::optional<ScopedEnvironment> config_env_;
};

TEST_F(DesktopTest, TheDialogStartsInPicturesOrHomeThenBesideTheLatestDropOrSave) {
    const std::filesystem::path pictures = userHome_ / "Pictures";
    const std::filesystem::path saves = folder_ / "saves";
    std::filesystem::create_directories(saves);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::filesystem::path expected;
    };
    const Step steps[] = {
        {"home, before any drop or save", [] {}, userHome_},
        {"the pictures folder once there is one", [&] { std::filesystem::create_directories(pictures); }, pictures},
        {"beside the dropped picture", [&] { dropFiles({photos_ / "in.png"}); }, photos_},
        {"in the folder of the latest save",
         [&] { saveThroughDialog([&] { click(ids::按钮_保存); }, saves / "out.bmp"); }, saves},
        {"a later drop wins over the save", [&] { dropFiles({photos_ / "in.png"}); }, photos_},
        {"a drop folder that is gone falls back", [&] { std::filesystem::remove_all(photos_); }, pictures},
        {"and without pictures, home", [&] { std::filesystem::remove_all(pictures); }, userHome_},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(dialogStartFolder(), step.expected.string());
        EXPECT_EQ(nextDialogStart().folder, step.expected.string());
    }
    // After a save the name offered is that save's name, in whatever folder the dialog starts.
    EXPECT_EQ(nextDialogStart().name, "out.bmp");
}

TEST_F(DesktopTest, BeforeAnySaveTheDialogOffersTheInitialNameInTheUsersFolder) {
    const Start start = nextDialogStart();
    EXPECT_EQ(start.folder, userHome_.string());
    EXPECT_EQ(start.name, "图片文件");
}

// The first save of a new user, with everything as the dialog offers it: the file goes beside the
// dropped picture, never into the program's own folder.
TEST_F(DesktopTest, ASaveWithTheDialogsDefaultsLandsBesideTheDroppedPicture) {
    dropFiles({photos_ / "in.png"});
    choosePreset(0);
    const QPointer<QTimer> poll = answerNextFileDialog([](QFileDialog& dialog) {
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        if (dialog.isVisible()) dialog.reject();
    });
    click(ids::保存_按钮2);
    delete poll.data();
    const std::filesystem::path saved = photos_ / "图片文件.jpg";
    EXPECT_EQ(text(ids::提示_标签), "保存成功！");
    ASSERT_TRUE(std::filesystem::exists(saved));
    const std::optional<DecodedImage> decoded = decodeImageFile(saved.string());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, ImageKind::Jpeg);
    EXPECT_EQ(std::make_pair(decoded->width, decoded->height), std::make_pair(295, 413));
    EXPECT_EQ(testing::readJfifDensity(readBytes(saved)), (testing::JfifDensity{1, 300, 300}));
}

TEST_F(DesktopTest, PresetResultsCarryTheirPrintResolutionAndOtherResultsNone) {
    struct Case {
        const char* name;
        std::function<void()> make;  // makes the result; then 保存 or 保存_按钮2 saves it
        forms::ControlId saveButton;
        int dotsPerInch;
    };
    const Case cases[] = {
        {"  1 寸", [&] { choosePreset(0); }, ids::保存_按钮2, 300},
        {"  2 寸", [&] { choosePreset(1); }, ids::保存_按钮2, 300},
        {"  3 寸", [&] { choosePreset(2); }, ids::保存_按钮2, 300},
        {"  5 寸", [&] { choosePreset(3); }, ids::保存_按钮2, 240},
        {"custom 295 x 413",
         [&] {
             typeInto(ids::自定义_图片宽, "295");
             typeInto(ids::自定义_图片高, "413");
         },
         ids::保存_按钮2, 0},
        {"square", [&] { typeInto(ids::编辑框1, "300"); }, ids::按钮_保存, 0},
    };
    int k = 0;
    // No question is expected: every name is new.
    answering_.push_back(answerNextMessageBox([](QMessageBox& box) {
        ADD_FAILURE() << "asked: " << box.text().toStdString();
        box.reject();
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        for (const char* extension : {".jpg", ".png"}) {
            const std::filesystem::path target = folder_ / ("result" + std::to_string(k++) + extension);
            // A drop first: the dialog then starts beside the dropped picture, where no earlier
            // result lies for it to select while the new name is typed.
            dropFiles({photos_ / "in.png"});
            saveThroughDialog([&] { click(c.saveButton); }, target);
            EXPECT_EQ(text(ids::提示_标签), "保存成功！");
            const ByteBuffer saved = readBytes(target);
            if (std::string(extension) == ".jpg") {
                const testing::JfifDensity expected = c.dotsPerInch ? testing::JfifDensity{1, c.dotsPerInch, c.dotsPerInch}
                                                                    : testing::JfifDensity{0, 1, 1};  // no unit
                EXPECT_EQ(testing::readJfifDensity(saved), expected);
            } else {
                const auto perMetre = std::uint32_t((c.dotsPerInch * 10000 + 127) / 254);
                std::optional<testing::PngPhys> expected;
                if (c.dotsPerInch) expected = testing::PngPhys{perMetre, perMetre, 1};
                EXPECT_EQ(testing::readPngPhys(saved), expected);
            }
        }
    }
    // A .bmp of a preset is the result's own bytes, resolution fields 0.
    choosePreset(0);
    dropFiles({photos_ / "in.png"});
    saveThroughDialog([&] { click(ids::保存_按钮2); }, folder_ / "preset.bmp");
    EXPECT_EQ(readBytes(folder_ / "preset.bmp"), resultBytes());
}

TEST_F(DesktopTest, TheStatusTipTellsWhatWasWrittenOrWhyNothingWas) {
    choosePreset(0);
    writeBytes(folder_ / "plain", ByteBuffer{'f', 'i', 'l', 'e'});
    struct Case {
        const char* name;
        std::filesystem::path target;
        const char* status;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"JPEG", folder_ / "id.jpg", "保存成功！", {"295 × 413", "JPEG", "300 dpi"}},
        {"BMP", folder_ / "id.bmp", "保存成功！", {"295 × 413", "BMP", "366798 字节", "未记打印分辨率"}},
        {"missing folder", folder_ / "missing" / "id.jpg", "保存失败...", {"文件夹不存在"}},
        {"folder is a file", folder_ / "plain" / "id.jpg", "保存失败...", {"路径中有一段不是文件夹"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropFiles({photos_ / "in.png"});  // the dialog starts where no earlier result lies
        saveThroughDialog([&] { click(ids::保存_按钮2); }, c.target);
        EXPECT_EQ(text(ids::提示_标签), c.status);  // the label itself keeps its two texts
        const std::string told = tip();
        EXPECT_NE(told.find(c.target.string()), std::string::npos) << told;
        for (const std::string& part : c.told) EXPECT_NE(told.find(part), std::string::npos) << part << " in " << told;
        if (std::filesystem::exists(c.target)) {
            EXPECT_NE(told.find(std::to_string(std::filesystem::file_size(c.target)) + " 字节"), std::string::npos) << told;
        }
    }
    // A cancelled dialog changes neither the label nor its tip.
    const std::string before = tip();
    saveThroughDialog([&] { click(ids::保存_按钮2); }, std::nullopt);
    EXPECT_EQ(tip(), before);
}

// A picture dropped from a folder that takes no new file (a read-only mount): the dialog still
// starts there, the save fails with the old file intact, and the tip says why.
TEST_F(DesktopTest, AnUnwritableDropFolderStillOpensAndTheSaveSaysWhy) {
    const ByteBuffer old{'o', 'l', 'd'};
    writeBytes(photos_ / "kept.jpg", old);
    dropFiles({photos_ / "in.png"});
    const Unwritable readOnly(photos_);
    if (!readOnly.made()) GTEST_SKIP() << Unwritable::why();
    EXPECT_EQ(nextDialogStart().folder, photos_.string());
    choosePreset(0);
    answering_.push_back(answerNextMessageBox([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }));
    saveThroughDialog([&] { click(ids::保存_按钮2); }, photos_ / "kept.jpg");
    EXPECT_EQ(text(ids::提示_标签), "保存失败...");
    EXPECT_EQ(readBytes(photos_ / "kept.jpg"), old);
    EXPECT_NE(tip().find("没有写入权限"), std::string::npos) << tip();
}

// The window is Chinese whatever the locale, and so are the toolkit's own dialogs.
TEST_F(DesktopTest, TheToolkitsOwnTextsAreChinese) {
    choosePreset(0);
    const auto target = folder_ / "old.jpg";
    writeBytes(target, ByteBuffer{'o', 'l', 'd'});
    std::string title;
    std::vector<std::string> dialogButtons;
    std::vector<std::string> questionButtons;
    answering_.push_back(answerNextMessageBox([&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) questionButtons.push_back(button->text().toStdString());
        box.button(QMessageBox::No)->click();
    }));
    const QPointer<QTimer> poll = answerNextFileDialog([&](QFileDialog& dialog) {
        title = dialog.windowTitle().toStdString();
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isVisible()) dialogButtons.push_back(button->text().toStdString());
        }
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name) name->setText(QString::fromStdString(target.string()));
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);  // asks about the old file
        if (dialog.isVisible()) dialog.reject();
    });
    click(ids::保存_按钮2);
    delete poll.data();
    EXPECT_EQ(title, "另存为");
    EXPECT_THAT(dialogButtons, ::testing::Contains("取消"));
    EXPECT_THAT(questionButtons, ::testing::UnorderedElementsAre("是(&Y)", "否(&N)"));
    EXPECT_EQ(readBytes(target), (ByteBuffer{'o', 'l', 'd'}));  // "否" kept it
}

// Without the translations package the program starts all the same, with English dialogs.
TEST(ToolkitTranslations, AFolderWithoutThemIsNoFailure) {
    EXPECT_FALSE(forms::loadToolkitTranslations("/nonexistent-translations"));
}

}  // namespace
}  // namespace tavrel::test_support
