/*
 * Runs the reader against real files, links, FIFOs and devices. The fixture makes a fresh
 * temporary folder for a test and removes it afterwards. The cases set the two ways of opening
 * side by side: one follows links but accepts nothing except a regular file, the other refuses a
 * link yet opens a FIFO or folder and leaves the caller to look at its type. Expected error texts
 * are the system's own wording for the errno value.
 */
#include "platform/linux/PosixFileReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace jh {
namespace {

namespace fs = std::filesystem;

class PosixFileReaderTest : public ::testing::Test {
protected:
    PosixFileReaderTest() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and `folder` is set
        // from it after the call.
        std::string pattern = (fs::temp_directory_path() / "jh-files-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
    }
    ~PosixFileReaderTest() override { fs::remove_all(folder); }
    fs::path folder;
    PosixFileReader files;
};

TEST_F(PosixFileReaderTest, ReadsSizeAndANanosecondDateAndBytesAtAnyOffset) {
    const fs::path path = folder / "log";
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the date is set and cannot change it again.
    std::ofstream(path) << "0123456789";
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time. Half a second is exact in binary, so the comparison below can ask for equality.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    EXPECT_EQ(files.attributes(path), (FileAttributes{10, 1'700'000'000.5}));
    EXPECT_EQ(files.attributes((folder / "missing").string()), std::nullopt);

    const auto file = files.openRegularFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 10u);
    EXPECT_EQ(file->read(3, 4), "3456");
    EXPECT_EQ(file->read(8, 100), "89");  // short at the end
    // Starting past the end is an empty success, not a failure.
    EXPECT_EQ(file->read(20, 5), "");
}

TEST_F(PosixFileReaderTest, OpensNothingButARegularFileAndNeverBlocks) {
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    std::ofstream(folder / "plain") << "x";
    fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
    fs::create_symlink(folder / "plain", folder / "link-to-plain");
    // The cases fail at different steps: the FIFO, its link, the devices and the folder at the
    // type check after opening, the relative and empty paths before any open, and the missing one
    // in open itself.
    for (const std::string& path : {(folder / "fifo").string(), (folder / "link-to-fifo").string(), std::string("/dev/zero"),
                                   std::string("/dev/null"), folder.string(), std::string("plain"), std::string(""),
                                   (folder / "missing").string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(files.openRegularFile(path), nullptr);
    }
    EXPECT_NE(files.openRegularFile((folder / "link-to-plain").string()), nullptr);
}

TEST_F(PosixFileReaderTest, LooksAtTheItemItselfAndSaysWhyWhenItCannot) {
    std::ofstream(folder / "plain") << "x";
    fs::create_symlink(folder / "plain", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Device and inode come from a separate stat call, so the reader is not compared with itself.
    struct stat st {};
    ASSERT_EQ(::stat((folder / "plain").c_str(), &st), 0);

    const auto plain = files.identity((folder / "plain").string());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value, (FileIdentity{FileIdentity::Type::regular, st.st_dev, st.st_ino}));
    using Type = FileIdentity::Type;
    for (const auto& [path, type] : {std::pair{folder / "link", Type::symbolicLink}, std::pair{folder, Type::directory},
                                     std::pair{folder / "fifo", Type::other}}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(files.identity(path.string()).value.type, type);
    }
    EXPECT_EQ(files.identity((folder / "missing").string()).error, "No such file or directory");
    EXPECT_EQ(files.identity("plain").error, "Invalid argument");
}

TEST_F(PosixFileReaderTest, NoFollowOpenRefusesALinkNeverBlocksAndReadsSayWhy) {
    std::ofstream(folder / "plain") << "0123456789";
    fs::create_symlink(folder / "plain", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang

    auto opened = files.openNoFollow((folder / "plain").string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.value->identity(), files.identity((folder / "plain").string()).value);
    EXPECT_EQ(opened.value->readExplained(2, 3).value, "234");

    // This is the text for ELOOP, which open gives when O_NOFOLLOW meets a link.
    EXPECT_EQ(files.openNoFollow((folder / "link").string()).error, "Too many levels of symbolic links");
    EXPECT_EQ(files.openNoFollow((folder / "missing").string()).error, "No such file or directory");
    EXPECT_EQ(files.openNoFollow("plain").error, "Invalid argument");

    // Anything else opens, for the caller to tell by its identity; a folder cannot be read.
    auto fifo = files.openNoFollow((folder / "fifo").string());
    // A non-blocking read-only open of a FIFO succeeds at once even without a writer.
    ASSERT_TRUE(fifo);
    EXPECT_EQ(fifo.value->identity().type, FileIdentity::Type::other);
    auto directory = files.openNoFollow(folder.string());
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory.value->identity().type, FileIdentity::Type::directory);
    // A folder can be opened read-only, so the failure appears at the first read, as EISDIR.
    const auto read = directory.value->readExplained(0, 16);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error, "Is a directory");
    // The plain read reports the same failure without its reason.
    EXPECT_EQ(directory.value->read(0, 16), std::nullopt);
}

}  // namespace
}  // namespace jh
