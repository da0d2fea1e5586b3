/*
 * Tests for runtimeFolder, which picks a per-user folder and reports whether it is usable, with a
 * refusal text when it is not. ScopedEnv sets or clears one environment variable and restores the
 * earlier state on destruction, so each block controls XDG_RUNTIME_DIR and TMPDIR. The first test
 * traces the fallback order. The second puts a link, loose permissions, a foreign owner and a
 * plain file at the folder's path.
 */
#include "platform/runtime_folder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantile {
namespace {

namespace fs = std::filesystem;

// Sets (or, for an empty value, clears) an environment variable for the test's lifetime.
class ScopedEnv {
public:
    // The old value is saved before the change so the destructor can restore it. An empty value
    // means unset, so this helper cannot set a variable to the empty string.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset beforehand is unset again, not left empty.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// lstat reports a symlink's own mode rather than its target's. The mask keeps the permission,
// setuid, setgid and sticky bits. If lstat fails, the zeroed stat gives 0.
mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Fallback order: XDG_RUNTIME_DIR/vantile, then TMPDIR/vantile-uid, then /tmp/vantile-uid. The
// trailing slash on TMPDIR does not produce a doubled separator.
TEST(RuntimeFolder, OneRuleMadeWithMode0700)
{
    test::TempDir dir;
    const std::string uid = std::to_string(::getuid());
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
        const platform::RuntimeFolder f = platform::runtimeFolder();
        EXPECT_EQ(f.path, (dir / "vantile").string());
        EXPECT_TRUE(f.usable()) << f.refusal;
        EXPECT_EQ(modeOf(f.path), 0700u);
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "");
        ScopedEnv temporary("TMPDIR", dir.path().string() + "/");
        const platform::RuntimeFolder f = platform::runtimeFolder();
        EXPECT_EQ(f.path, (dir / ("vantile-" + uid)).string());
        EXPECT_TRUE(f.usable()) << f.refusal;
        EXPECT_EQ(modeOf(f.path), 0700u);
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "");
        ScopedEnv temporary("TMPDIR", "");
        // Only the path is checked here, since the folder under /tmp is shared with the whole
        // system.
        EXPECT_EQ(platform::runtimeFolder().path, "/tmp/vantile-" + uid);
    }
}

TEST(RuntimeFolder, AFolderThatIsNotTheUsersOwnIsRefused)
{
    test::TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    const fs::path folder = dir / "vantile";
    test::TempDir elsewhere;

    fs::create_directory_symlink(elsewhere.path(), folder);
    platform::RuntimeFolder f = platform::runtimeFolder();
    EXPECT_FALSE(f.usable()) << "a link";
    // The refusal text names the refused path.
    EXPECT_NE(f.refusal.find(folder.string()), std::string::npos) << f.refusal;
    fs::remove(folder);

    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_FALSE(platform::runtimeFolder().usable()) << "others may open it";
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(platform::runtimeFolder().usable());

    // Only root can give the folder to another uid, so this case runs only as root.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(platform::runtimeFolder().usable()) << "another user's folder";
    }
    fs::remove(folder);
    // A regular file standing where the folder belongs is refused.
    test::writeFile(folder, "");
    EXPECT_FALSE(platform::runtimeFolder().usable()) << "a file";
}

} // namespace
} // namespace vantile
