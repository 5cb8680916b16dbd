// Whole-file reading and writing: what counts as nothing to read, and that a write either puts
// the whole new contents in place or leaves the old file exactly as it was.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io_support.h"
#include "image/file_io.h"

namespace tavrel {
namespace {

using test_support::Unwritable;

// Each test works in a fresh temporary folder, which is removed afterwards with everything in it.
class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in the string's own buffer, so after the call pattern holds
        // the name of the folder it made.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps cleanup from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The file is complete once put returns, because the stream is closed when it goes out of
    // scope.
    std::filesystem::path put(const char* name, const ByteBuffer& bytes) {
        const auto path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static ByteBuffer contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads every byte; a missing file gives an empty buffer.
        return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Nothing of a write may be left beside its target.
    void expectNoLeftovers() {
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            // Temporary files of a write carry ".tavrel-save-" in their names; none may be left in
            // the folder.
            EXPECT_EQ(entry.path().filename().string().find(".tavrel-save-"), std::string::npos) << entry.path();
        }
    }

    std::filesystem::path folder_;
};

TEST_F(FileAccessTest, ReadingGivesTheWholeFileOrNothing) {
    const ByteBuffer picture = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    put("picture.png", picture);
    put("empty", {});
    std::filesystem::create_directory(folder_ / "folder");
    // A named pipe with no writer: readFile must return nothing rather than block on it.
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        ByteBuffer expected;
    };
    // Every case but the first expects nothing, including a path followed by CR LF, which must not
    // be taken as the file it starts with.
    const Case cases[] = {
        {"a file", (folder_ / "picture.png").string(), picture},
        {"empty path", "", {}},
        {"missing file", (folder_ / "missing").string(), {}},
        {"empty file", (folder_ / "empty").string(), {}},
        {"folder", (folder_ / "folder").string(), {}},
        {"named pipe (must not wait for a writer)", (folder_ / "pipe").string(), {}},
        {"two paths joined as a drop gives them", (folder_ / "picture.png").string() + "\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFile(c.path), c.expected);
    }
}

TEST_F(FileAccessTest, WritingPutsEveryBufferInOrderAndKeepsPermissions) {
    const ByteBuffer head = {'B', 'M'};
    const ByteBuffer rest = {1, 2, 3};
    const auto made = folder_ / "made.bmp";
    // The empty buffer in the middle adds nothing to the file.
    EXPECT_TRUE(writeFile(made.string(), {head, ByteBuffer{}, rest}));
    EXPECT_EQ(contents(made), (ByteBuffer{'B', 'M', 1, 2, 3}));
    // umask can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(made).permissions(),
              static_cast<std::filesystem::perms>(0666 & ~mask));  // as a new file gets them

    const auto replaced = put("replaced.bmp", {9, 9, 9, 9, 9, 9, 9, 9});
    ::chmod(replaced.c_str(), 0640);
    EXPECT_TRUE(writeFile(replaced.string(), {rest}));
    EXPECT_EQ(contents(replaced), rest);  // nothing of the longer old contents is left
    EXPECT_EQ(std::filesystem::status(replaced).permissions(), static_cast<std::filesystem::perms>(0640));

    // Contents made while written: every piece lands in order; a producer that gives up leaves the
    // old file as it was and no temporary file behind.
    EXPECT_TRUE(writeFileWith(replaced.string(), [](const WriteBytes& write) {
        // && stops at the first write that fails, so the producer reports that failure.
        return write(ByteBuffer{4, 5}) && write(ByteBuffer{}) && write(ByteBuffer{6});
    }));
    EXPECT_EQ(contents(replaced), (ByteBuffer{4, 5, 6}));
    // && false makes the producer give up after writing a byte.
    EXPECT_FALSE(writeFileWith(replaced.string(), [](const WriteBytes& write) { return write(ByteBuffer{7}) && false; }));
    EXPECT_EQ(contents(replaced), (ByteBuffer{4, 5, 6}));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++entries;
    // Only the two target files remain, with no temporary beside them.
    EXPECT_EQ(entries, 2u);  // made.bmp and replaced.bmp only

    EXPECT_TRUE(writeFile(replaced.string(), {}));  // nothing to write still gives the file
    EXPECT_TRUE(std::filesystem::exists(replaced));
    EXPECT_EQ(std::filesystem::file_size(replaced), 0u);
    expectNoLeftovers();
}

TEST_F(FileAccessTest, WritingThroughALinkReplacesTheFileItNames) {
    const auto real = put("real.bmp", {1});
    const auto link = folder_ / "link.bmp";
    std::filesystem::create_symlink(real, link);
    EXPECT_TRUE(writeFile(link.string(), {ByteBuffer{2, 2}}));
    // The link stays a link, and the file it names gets the new contents.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contents(real), (ByteBuffer{2, 2}));
}

TEST_F(FileAccessTest, WritesThatCannotHappenLeaveEverythingAsItWas) {
    const ByteBuffer old = {'o', 'l', 'd'};
    put("plain", old);
    std::filesystem::create_directory(folder_ / "folder");
    struct Case {
        const char* name;
        std::string path;
        int reason;  // the errno the caller is given, for telling the user why
    };
    const Case cases[] = {
        {"empty path", "", ENOENT},
        {"missing folder", (folder_ / "missing" / "x.bmp").string(), ENOENT},
        {"folder is a file", (folder_ / "plain" / "x.bmp").string(), ENOTDIR},
        {"target is a folder", (folder_ / "folder").string(), EISDIR},
        {"name ends in a slash", (folder_ / "folder").string() + "/", EISDIR},
        {"target is a device", "/dev/null", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows that the failing write set the reason.
        int reason = -1;
        EXPECT_FALSE(writeFile(c.path, {ByteBuffer{1, 2, 3}}, &reason));
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(contents(folder_ / "plain"), old);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "folder"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    expectNoLeftovers();
}

TEST_F(FileAccessTest, AReadOnlyFileIsKept) {
    const ByteBuffer old = {'o', 'l', 'd'};
    const auto target = put("kept.bmp", old);
    // A root user is only stopped by the immutable flag; when it cannot be set, the test is
    // skipped.
    const Unwritable readOnly(target);
    if (!readOnly.made()) GTEST_SKIP() << Unwritable::why();
    EXPECT_FALSE(writeFile(target.string(), {ByteBuffer{1, 2, 3}}));
    EXPECT_EQ(contents(target), old);
    expectNoLeftovers();
}

TEST_F(FileAccessTest, AFolderThatTakesNoNewFileKeepsTheOldOne) {
    const ByteBuffer old = {'o', 'l', 'd'};
    const auto target = put("kept.bmp", old);
    // With the folder unwritable, no new file can be made beside the target.
    const Unwritable closed(folder_);
    if (!closed.made()) GTEST_SKIP() << Unwritable::why();
    EXPECT_FALSE(writeFile(target.string(), {ByteBuffer{1, 2, 3}}));
    EXPECT_EQ(contents(target), old);
}

TEST_F(FileAccessTest, AWriteThatFailsHalfwayKeepsTheOldFile) {
    const ByteBuffer old = {'o', 'l', 'd'};
    const auto target = put("kept.bmp", old);
    // A file size limit makes the write stop short, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ would end the process once the limit is passed; ignoring it makes the write fail
    // with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 1024-byte limit stops the 4096-byte write partway.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeFile(target.string(), {ByteBuffer(4096, 7)});
    // The limit and handler are restored before the checks, so a failed expectation cannot leave
    // them in place.
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_NE(std::signal(SIGXFSZ, previousHandler), SIG_ERR);
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(target), old);
    expectNoLeftovers();
}

TEST_F(FileAccessTest, WithoutReplaceAnExistingTargetOfAnyKindIsLeftAlone) {
    const ByteBuffer old = {'o', 'l', 'd'};
    const auto file = put("kept.bmp", old);
    const auto link = folder_ / "link.bmp";
    std::filesystem::create_symlink(folder_ / "nowhere.bmp", link);
    const auto folder = folder_ / "folder.bmp";
    std::filesystem::create_directory(folder);
    for (const auto& target : {file, link, folder}) {
        SCOPED_TRACE(target.string());
        // With replace off, a plain file, a link to a missing file and a folder all count as
        // existing, and the link is not followed to create its target.
        EXPECT_EQ(writeFileAtomically(target.string(), ByteBuffer{1, 2, 3}, {false, nullptr, nullptr}), WriteOutcome::Exists);
    }
    EXPECT_EQ(contents(file), old);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere.bmp"));

    const auto fresh = folder_ / "fresh.bmp";
    EXPECT_EQ(writeFileAtomically(fresh.string(), ByteBuffer{4, 5}, {false, nullptr, nullptr}), WriteOutcome::Written);
    EXPECT_EQ(contents(fresh), (ByteBuffer{4, 5}));
    expectNoLeftovers();
}

TEST_F(FileAccessTest, FailuresComeWithTheSystemsReason) {
    std::string reason;
    const auto missing = folder_ / "no-such-folder" / "x.bmp";
    // The reason string receives the system's text for the error.
    EXPECT_EQ(writeFileAtomically(missing.string(), ByteBuffer{1}, {true, nullptr, &reason}), WriteOutcome::Failed);
    EXPECT_EQ(reason, std::strerror(ENOENT));
}

TEST_F(FileAccessTest, AbandonedWritesRemoveTheirTemporaryFileAndLaterOnesWriteNothing) {
    PendingWrites pending;
    const auto target = folder_ / "result.bmp";
    // The run is stopped while the contents are being written.
    const WriteOutcome stopped = writeFileAtomically(
        target.string(),
        [&](const WriteBytes& write) {
            const bool wrote = write(ByteBuffer(64, 1));
            // Abandoning every pending write in the middle of this one stops it.
            pending.abandonAll();
            return wrote;
        },
        {true, &pending, nullptr});
    EXPECT_EQ(stopped, WriteOutcome::Stopped);
    EXPECT_FALSE(std::filesystem::exists(target));
    expectNoLeftovers();
    // The same pending set stops later writes too, so nothing is created.
    EXPECT_EQ(writeFileAtomically(target.string(), ByteBuffer{1}, {true, &pending, nullptr}), WriteOutcome::Stopped);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace tavrel
