// The ways in besides a drop: a file named on the command line, Ctrl+V and Ctrl+O. Each must end
// exactly as a drop of the same picture does, so each case is compared with that drop.

#include <unistd.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/entry.h"
#include "controls/pic_box.h"
#include "image/encode.h"
#include "image/registry.h"
#include "operations_fixture.h"

namespace tavrel::test_support {
namespace {

constexpr Pixel kBrick = makePixel(200, 40, 40);
constexpr Pixel kSea = makePixel(30, 60, 190);

// Everything a drop leaves behind that the user or a later resize can tell.
struct Intake {
    std::string label;
    std::string sourcePath;
    ByteBuffer sourceBytes;
    std::int32_t sourceWidth = 0;  // 0 for no source picture
    std::int32_t sourceHeight = 0;
    QImage preview;  // the box as it paints
};

Intake lookAtIntake() {
    Intake seen;
    seen.label = forms::readText(kMainWindowId, ids::原图片尺寸_标签, 8);
    seen.sourcePath = appState().sourcePath;
    seen.sourceBytes = appState().sourceBytes;
    if (const DecodedImage* source = imageRegistry().find(appState().sourceImage)) {
        seen.sourceWidth = source->width;
        seen.sourceHeight = source->height;
    }
    if (auto* box = forms::controlAs<PicBox>(kMainWindowId, ids::图片框1)) seen.preview = box->grab().toImage();
    return seen;
}

void expectSameIntake(const Intake& got, const Intake& dropped) {
    EXPECT_EQ(got.label, dropped.label);
    EXPECT_EQ(got.sourcePath, dropped.sourcePath);
    EXPECT_EQ(got.sourceBytes, dropped.sourceBytes);
    EXPECT_EQ(got.sourceWidth, dropped.sourceWidth);
    EXPECT_EQ(got.sourceHeight, dropped.sourceHeight);
    EXPECT_TRUE(got.preview == dropped.preview) << "the preview differs from the drop's";
}

void dropOnWindow(const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)))});
    QWidget* box = forms::controlAs<PicBox>(kMainWindowId, ids::图片框1);
    dragAndDrop(*forms::windowHandle(kMainWindowId), box->geometry().center(), data);
}

// ---- tavrel FILE ----

TEST(CommandLine, OneFileAtMostAndOnlyHelpAndVersionAsOptions) {
    // readCommandLine resolves a relative name against the current folder, so the expected paths
    // are built from the folder the test process is in; this test never changes it.
    const std::string here = std::filesystem::current_path().string();
    using Request = CommandLine::Request;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Request request;
        std::string startFile;
    };
    // Only Request::Run carries a start file; each misuse (a file after --help, an unknown option,
    // two names, an empty name) leaves startFile empty. Only "--" lets a name starting with a dash
    // through.
    const Case cases[] = {
        {"nothing", {}, Request::Run, ""},
        {"a relative name, against the folder started in", {"photo.jpg"}, Request::Run, here + "/photo.jpg"},
        {"a full path, as it is", {"/pictures/照片 1.heic"}, Request::Run, "/pictures/照片 1.heic"},
        {"a name that looks like an option, after --", {"--", "-x.png"}, Request::Run, here + "/-x.png"},
        {"help", {"--help"}, Request::Help, ""},
        {"help, short", {"-h"}, Request::Help, ""},
        {"version", {"--version"}, Request::Version, ""},
        {"help with a file", {"--help", "photo.jpg"}, Request::Misuse, ""},
        {"an unknown option", {"--fit"}, Request::Misuse, ""},
        {"two files", {"a.jpg", "b.jpg"}, Request::Misuse, ""},
        {"an empty name", {""}, Request::Misuse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument list holds only the arguments, without the program name: the empty vector
        // is the "nothing" case.
        const CommandLine line = readCommandLine(c.arguments);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.startFile, c.startFile);
    }
}

// The whole program run as `tavrel ARGUMENT` from a folder of its own.
class StartFileTest : public ::testing::Test {
protected:
    // appState is global, so it is reset before anything runs. mkdtemp rewrites the XXXXXX in
    // place in pattern's own buffer, so that buffer, not a copy, becomes folder_; ASSERT here
    // stops the test before a body runs without a folder.
    void SetUp() override {
        appState() = AppState{};
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-start-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // runWith changes the process-wide current folder, so the folder the test started in is
        // kept for TearDown.
        startedIn_ = std::filesystem::current_path();
    }
    void TearDown() override {
        // The test goes back to the start folder before removing folder_. The error_code overload
        // keeps a failed removal from throwing out of TearDown.
        std::filesystem::current_path(startedIn_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Starts the program in folder_ with `argument`; `whileUp` runs once the window shows, then the
    // window is closed. The program's exit code.
    int runWith(const std::string& argument, const std::function<void()>& whileUp) {
        // This happens before readCommandLine, so a relative argument such as "photo.png" resolves
        // inside folder_.
        std::filesystem::current_path(folder_);
        const CommandLine line = readCommandLine({argument});
        EXPECT_EQ(line.request, CommandLine::Request::Run);
        bool ran = false;
        // runProgram blocks until its window closes, so the checks are queued with a zero timer
        // and run inside its event loop. Closing the window at the end is what lets runProgram
        // return.
        QTimer::singleShot(0, [&] {
            QWidget* window = forms::windowHandle(kMainWindowId);
            if (!window || !QTest::qWaitForWindowExposed(window)) {
                ADD_FAILURE() << "the window never showed";
            } else {
                ran = true;
                whileUp();
            }
            // The handle is looked up again, so the window is closed whenever it exists by now,
            // even on the failure path. Otherwise runProgram would never return and the test would
            // hang.
            if ((window = forms::windowHandle(kMainWindowId))) window->close();
        });
        const int code = runProgram(mainWindowDescription(), line.startFile);
        // ran stays false when the queued lambda never reached whileUp, for example when the
        // window was never exposed.
        EXPECT_TRUE(ran);
        return code;
    }

    std::filesystem::path folder_;
    std::filesystem::path startedIn_;
};

TEST_F(StartFileTest, TheFileIsTakenInAsADropOfItWouldBe) {
    writeBytes(folder_ / "photo.png", encodePng(solidBitmap(64, 48, kBrick)));
    writeBytes(folder_ / "照片 2.jpg", encodeJpeg(solidBitmap(300, 500, kSea)));
    // "hi\n" is no picture, so this file is accepted as a path but yields no source image.
    writeBytes(folder_ / "notes.txt", ByteBuffer{'h', 'i', '\n'});
    struct Case {
        const char* name;
        std::string argument;
        std::string label;
        bool shown;
    };
    const Case cases[] = {
        {"a PNG by a relative name", "photo.png", "图片原大小是： 64 x 48", true},
        {"a JPEG by its full path, spaces and Chinese in it", (folder_ / "照片 2.jpg").string(), "图片原大小是： 300 x 500",
         true},
        {"a text file", "notes.txt", "图片原大小是： 0 x 0", false},
        {"a missing file", "missing.png", "图片原大小是： 0 x 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a fresh program start, so the global state from the previous case is
        // cleared.
        appState() = AppState{};
        // For the full-path case, operator/ with an absolute right side yields that side alone, so
        // fullPath equals the argument. For "missing.png" it is folder_/missing.png, a path that
        // is still recorded though nothing was read.
        const std::string fullPath = std::filesystem::absolute(folder_ / c.argument).string();
        const int code = runWith(c.argument, [&] {
            const Intake atStart = lookAtIntake();
            EXPECT_EQ(atStart.label, c.label);
            EXPECT_EQ(atStart.sourcePath, fullPath);
            // Taken in after the created handler, which would otherwise have put the default
            // picture back into the box and the source.
            EXPECT_EQ(!shownPicture().isEmpty(), c.shown);
            // sourceWidth is only set when the image registry holds a decoded source, so it
            // doubles as "a picture was read".
            EXPECT_EQ(atStart.sourceWidth != 0, c.shown);

            // The same file is then dropped on the running window; the state must not change,
            // which proves the start file went the way a drop goes.
            dropOnWindow(fullPath);
            expectSameIntake(atStart, lookAtIntake());
        });
        EXPECT_EQ(code, 0);
    }
}

// ---- Ctrl+V ----

class PasteTest : public OperationsTest {
protected:
    void TearDown() override {
        // The clipboard belongs to the whole process, so it is emptied before the base teardown to
        // keep later tests from pasting leftovers.
        QApplication::clipboard()->clear();
        OperationsTest::TearDown();
    }

    void pressPaste(forms::ControlId focused) {
        // Keys reach the window's shortcuts only while it is active, and the focused widget
        // decides how Ctrl+V is handled, so both are asserted before the key is sent.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QWidget* target = widget(focused);
        target->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
};

// Three clipboard shapes are tried: a URL list, raw PNG bytes with text beside them, and a QImage.
// Each is tried with the slider focused and again with the size edit box focused.
TEST_F(PasteTest, ACopiedFileOrPictureIsTakenInAsADropWouldTakeIt) {
    const auto first = folder_ / "first.png";
    const auto second = folder_ / "second.jpg";
    writeBytes(first, encodePng(solidBitmap(40, 30, kBrick)));
    writeBytes(second, encodeJpeg(solidBitmap(20, 20, kSea)));
    // These bytes go onto the clipboard as image/png and are also written to pasted.png, so a drop
    // of that file can serve as the reference.
    const ByteBuffer png = encodePng(solidBitmap(50, 20, kSea));

    QImage offered(30, 70, QImage::Format_ARGB32);
    offered.fill(QColor(200, 40, 40));
    QByteArray offeredAsPng;
    {
        QBuffer buffer(&offeredAsPng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(offered.save(&buffer, "PNG"));
    }

    struct Case {
        const char* name;
        std::function<QMimeData*()> copied;
        std::string label;
        // The file a drop of which must leave the same state behind; with data, a file holding it.
        std::filesystem::path sameAsDropOf;
        bool keepsPath;  // a file keeps its path; pasted data has none
    };
    const Case cases[] = {
        {"a file list: its first local file",
         [&] {
             // A fresh QMimeData is made on every call, because the clipboard takes ownership of
             // what it is given. The remote https URL comes first, so the case checks that the
             // first local file is taken ("first"), not the first entry.
             auto* data = new QMimeData;
             data->setUrls({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(QString::fromStdString(first.string())),
                            QUrl::fromLocalFile(QString::fromStdString(second.string()))});
             return data;
         },
         "图片原大小是： 40 x 30", first, true},
        {"PNG data, taken as it is",
         [&] {
             auto* data = new QMimeData;
             data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
             // Text sits beside the picture data, so the case shows the picture wins over the
             // text.
             data->setText(QStringLiteral("a picture"));
             return data;
         },
         "图片原大小是： 50 x 20", folder_ / "pasted.png", false},
        {"another picture the toolkit offers, carried as PNG",
         [&] {
             auto* data = new QMimeData;
             data->setImageData(offered);
             return data;
         },
         "图片原大小是： 30 x 70", folder_ / "offered.png", false},
    };
    // The reference files are written after the cases are built; the lambdas capture png and
    // offered by reference, so both must stay alive through the loop.
    writeBytes(folder_ / "pasted.png", png);
    writeBytes(folder_ / "offered.png", ByteBuffer(offeredAsPng.begin(), offeredAsPng.end()));

    // In a size box too: it keeps Ctrl+V for text, not for pictures.
    for (const forms::ControlId focused : {ids::滑块_图片大小, ids::编辑框1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(focused == ids::编辑框1 ? "in the size box" : "on the slider");
            // Dropping the JPEG first means a paste that did nothing would leave a 20 x 20 label,
            // which no case expects.
            dropOnWindow(second.string());  // something else first, so the change shows
            QApplication::clipboard()->setMimeData(c.copied());
            // Were the text to go into the size box, it would complain that "a picture" is no size.
            EXPECT_TRUE(collectMessageBoxes([&] { pressPaste(focused); }).empty());
            const Intake pasted = lookAtIntake();
            EXPECT_EQ(pasted.label, c.label);
            // Pasted bytes have no file behind them, so the source path must be empty; a pasted
            // file list keeps the file's own path.
            EXPECT_EQ(pasted.sourcePath, c.keepsPath ? c.sameAsDropOf.string() : std::string());
            // The edit box stays empty, so the text half of the clipboard was not pasted in either
            // focus.
            EXPECT_EQ(qobject_cast<QLineEdit*>(widget(ids::编辑框1))->text(), QString());

            dropOnWindow(c.sameAsDropOf.string());
            Intake dropped = lookAtIntake();
            // The reference drop has a path; it is cleared for data cases so that every other
            // field must match exactly.
            if (!c.keepsPath) dropped.sourcePath.clear();
            expectSameIntake(pasted, dropped);
        }
    }
}

TEST_F(PasteTest, TextAndAnEmptyClipboardChangeNothing) {
    const auto photo = folder_ / "photo.png";
    writeBytes(photo, encodePng(solidBitmap(40, 30, kBrick)));
    for (const bool withText : {true, false}) {
        SCOPED_TRACE(withText ? "text" : "empty");
        // The photo is dropped at the start of each round, so "before" is a known picture and not
        // whatever the previous round left.
        dropFiles({photo});
        const Intake before = lookAtIntake();
        if (withText) {
            QApplication::clipboard()->setText(QStringLiteral("12"));
        } else {
            QApplication::clipboard()->clear();
        }
        pressPaste(ids::滑块_图片大小);
        expectSameIntake(lookAtIntake(), before);
    }
    // In a size box the text is pasted as before.
    QApplication::clipboard()->setText(QStringLiteral("12"));
    pressPaste(ids::编辑框1);
    EXPECT_EQ(qobject_cast<QLineEdit*>(widget(ids::编辑框1))->text(), QStringLiteral("12"));
    // squareSize becoming 12 shows the pasted text reached the size handling, not just the line
    // edit.
    EXPECT_EQ(appState().squareSize, 12);
}

// ---- Ctrl+O ----

class OpenDialogTest : public OperationsTest {
protected:
    // Presses Ctrl+O and answers the dialog with `answer`, which must close it.
    void openWith(const std::function<void(QFileDialog&)>& answer) {
        bool shown = false;
        // The file dialog is modal, so keyClick below does not return until it closes; the polling
        // timer answers the dialog from inside its own loop.
        const QPointer<QTimer> poll = answerNextFileDialog([&](QFileDialog& dialog) {
            shown = true;
            answer(dialog);
            // If answer left the dialog open it is rejected here, so keyClick returns and the test
            // cannot hang.
            if (dialog.isVisible()) dialog.reject();
        });
        // Keys reach the window's shortcuts only while it is active: the offscreen platform does
        // not give it back by itself after an earlier dialog.
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
        QWidget* slider = widget(ids::滑块_图片大小);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_O, Qt::ControlModifier);
        // Deleting the poller stops it from answering a later dialog. QPointer yields null if the
        // timer is already gone, and deleting null does nothing.
        delete poll.data();
        EXPECT_TRUE(shown) << "no open dialog came up";
    }

};

TEST_F(OpenDialogTest, AChosenPictureIsTakenInAsADropOfItWouldBe) {
    const auto photo = folder_ / "photo.png";
    writeBytes(photo, encodePng(solidBitmap(40, 30, kBrick)));
    QString title;
    bool opens = false;
    openWith([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        opens = dialog.acceptMode() == QFileDialog::AcceptOpen && dialog.fileMode() == QFileDialog::ExistingFile;
        // "fileNameEdit" is the object name of the name box in Qt's own widget-based file dialog.
        // A failed ASSERT here returns only from the lambda, and openWith then rejects the dialog.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(photo.string()));
        // accept is called directly, as pressing the Open button would.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(title.toStdString(), "打开图片");
    EXPECT_TRUE(opens);
    const Intake opened = lookAtIntake();
    EXPECT_EQ(opened.label, "图片原大小是： 40 x 30");

    dropOnWindow(photo.string());
    expectSameIntake(opened, lookAtIntake());

    // A cancelled dialog changes nothing.
    const Intake before = lookAtIntake();
    openWith([](QFileDialog& dialog) { dialog.reject(); });
    expectSameIntake(lookAtIntake(), before);
}

TEST_F(OpenDialogTest, StartsInThePicturesFolderElseHome) {
    // The rounds run in this order on purpose: the Pictures folder must not exist yet in the first
    // round, and home_ starts empty.
    for (const bool withPictures : {false, true}) {
        SCOPED_TRACE(withPictures ? "a Pictures folder" : "none");
        const std::filesystem::path pictures = home_ / "Pictures";
        if (withPictures) std::filesystem::create_directories(pictures);
        QString started;
        openWith([&](QFileDialog& dialog) {
            started = dialog.directory().absolutePath();
            dialog.reject();
        });
        // The expected folder is compared as a string with the dialog's absolute path, so home_
        // itself must be an absolute path for the two to match.
        EXPECT_EQ(started.toStdString(), (withPictures ? pictures : home_).string());
    }
}

TEST_F(OpenDialogTest, TheFirstFilterListsEveryKindWeReadWhateverTheCaseOfTheName) {
    const std::filesystem::path pictures = home_ / "Pictures";
    std::filesystem::create_directories(pictures);
    // Upper-case names such as "B.JPEG" and "N.TIFF" check that the filter ignores case. One-byte
    // files are enough because the list is only shown, never decoded. notes.txt must not appear.
    const std::vector<std::string> readable = {"a.jpg", "B.JPEG", "c.png", "d.bmp", "e.gif", "f.ico", "g.cur", "h.pcx",
                                               "IMG_0001.HEIC", "j.heif", "k.avif", "l.webp", "m.tif", "N.TIFF"};
    for (const std::string& name : readable) writeBytes(pictures / name, ByteBuffer{0});
    writeBytes(pictures / "notes.txt", ByteBuffer{0});

    QStringList filters;
    QStringList listed;
    openWith([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!view) {
            ADD_FAILURE() << "no file list";
        } else {
            // The folder is read in the background: wait for all we expect (and a little more).
            const auto rows = [&] { return view->model()->rowCount(view->rootIndex()); };
            (void)QTest::qWaitFor([&] { return rows() >= static_cast<int>(readable.size()); });
            QTest::qWait(50);
            for (int row = 0; row < rows(); ++row) listed.push_back(view->model()->index(row, 0, view->rootIndex()).data().toString());
        }
        dialog.reject();
    });
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(QString::fromUtf8("图片文件")));
    EXPECT_TRUE(filters[1].startsWith(QString::fromUtf8("所有文件")));
    listed.sort();
    std::vector<std::string> shown;
    for (const QString& name : listed) shown.push_back(name.toStdString());
    std::vector<std::string> expected = readable;
    // expected is sorted with QString's operator<, the same order listed.sort() uses by default,
    // so the two vectors line up entry for entry.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a) < QString::fromStdString(b);
    });
    EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace tavrel::test_support
