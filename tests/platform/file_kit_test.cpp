/*
 * Tests file_kit's whole-file helpers in a temporary folder. replaceFile and createFile write a
 * complete file or return an errno value, readFile returns the bytes or nothing with the error
 * stored, and writeAll reports a failed write. After each call, the folder's listing shows that no
 * temporary file was left behind.
 */
#include "platform/file_kit.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantile::platform {
namespace {

namespace fs = std::filesystem;

// Sorted so that listings compare equal whatever order the directory iterator yields.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(FileKit, ReplaceWritesAWholeNewFile)
{
    test::TempDir dir;
    test::writeFile(dir / "a", "old");
    const std::string big(100000, 'x');
    EXPECT_EQ(replaceFile(dir / "a", big), 0);
    EXPECT_EQ(test::readFile(dir / "a"), big);
    // The options ask for mode 0604 exactly and a sync; the stat below checks only the permission
    // bits.
    EXPECT_EQ(replaceFile(dir / "b", "new", {.mode = 0604, .exactMode = true, .sync = true}), 0);
    EXPECT_EQ(test::readFile(dir / "b"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "b").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "b"})) << "no temporary file is left";
}

// A write that fails half-way (the file size limit) leaves the old file as it was.
TEST(FileKit, AFailedReplaceLeavesTheOldFile)
{
    test::TempDir dir;
    test::writeFile(dir / "a", "old");
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the test
    // process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 4096-byte limit lets the 10000-byte write start and then fail part way.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = replaceFile(dir / "a", std::string(10000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are restored before any expectation, so a failing check cannot
    // leave them set for later tests.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(test::readFile(dir / "a"), "old");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a"}) << "no temporary file is left";

    // A name that cannot be replaced (a folder with something in it) fails at the rename.
    fs::create_directories(dir / "folder" / "inside");
    // The content is written, but renaming it over a folder that holds something fails, and the
    // folder is kept.
    EXPECT_NE(replaceFile(dir / "folder", "x"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "folder"}));
    // A missing parent folder and an empty path both give ENOENT.
    EXPECT_EQ(replaceFile(dir / "missing" / "a", "x"), ENOENT);
    EXPECT_EQ(replaceFile(fs::path(), "x"), ENOENT);
}

TEST(FileKit, CreateRefusesAnExistingName)
{
    test::TempDir dir;
    EXPECT_EQ(createFile(dir / "a", "first"), 0);
    EXPECT_EQ(createFile(dir / "a", "second"), EEXIST);
    EXPECT_EQ(test::readFile(dir / "a"), "first");
    // The link points at a name that does not exist. createFile must neither follow it nor create
    // the target.
    fs::create_symlink(dir / "elsewhere", dir / "link");
    EXPECT_EQ(createFile(dir / "link", "x"), EEXIST) << "a dangling link counts as a name";
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a", "link"})) << "no temporary file is left";
}

TEST(FileKit, ReadsAndWritesEveryByte)
{
    test::TempDir dir;
    // Filling with char(i * 7) runs through every byte value, zero included, so a read that
    // stopped at a NUL would show.
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    test::writeFile(dir / "a", bytes);
    int error = -1;
    EXPECT_EQ(readFile(dir / "a", &error), bytes);
    EXPECT_EQ(error, 0);
    // The third argument caps the read at 5000 bytes, and a null error pointer is accepted.
    EXPECT_EQ(readFile(dir / "a", nullptr, 5000), bytes.substr(0, 5000));
    EXPECT_FALSE(readFile(dir / "missing", &error));
    EXPECT_EQ(error, ENOENT);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // With the read end closed, a write to the pipe fails. SIGPIPE is ignored so that the failure
    // comes back as EPIPE rather than ending the process.
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(writeAll(ends[1], "x"), EPIPE);
    std::signal(SIGPIPE, previous);
    ::close(ends[1]);
}

} // namespace
} // namespace vantile::platform
