/*
 * Tests for XdgAutostart, which writes one desktop entry, named kEntryName, into a folder chosen
 * at construction and tied to a program path. status() reads that file back and reports Enabled
 * only when an Exec in the [Desktop Entry] group names this exact program and the entry is neither
 * hidden nor switched off. execValue quotes a path for an Exec line and execArguments splits such
 * a line back into arguments. The tests cover a round trip for awkward paths, exact quoting, the
 * written file, refusal of line breaks, entries that do not count, write failures and the choice
 * of the default folder.
 */
#include "platform/xdg_autostart.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vantile::platform {
namespace {

using test::TempDir;

// Every awkward path registers, reads back as this program, and its Exec line holds it.
TEST(XdgAutostart, AwkwardPathsRoundTrip)
{
    // These paths carry spaces, a percent sign, quotes, shell characters, a backslash, a tab,
    // desktop field codes and non-ASCII text. Each one must come back unchanged through execValue
    // and execArguments.
    const std::string paths[] = {
        "/usr/bin/vantile",
        "/home/a b/My Apps/vantile",
        "/opt/100%/vantile",
        "/opt/say \"hi\"/vantile",
        "/opt/$HOME/vantile",
        "/opt/`id`/vantile",
        "/opt/back\\slash/vantile",
        "/opt/tab\there/vantile",
        "/opt/%f %u/vantile",
        "/opt/ünïcödé/vantile",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // Each path gets a fresh folder whose autostart subfolder does not exist yet, so
        // registerItem has to create it.
        TempDir dir;
        XdgAutostart items(dir / "autostart", path);
        EXPECT_EQ(items.status(), LoginItemStatus::NotRegistered);
        items.registerItem();
        EXPECT_EQ(items.status(), LoginItemStatus::Enabled);
        const auto arguments = XdgAutostart::execArguments(XdgAutostart::execValue(path));
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, std::vector<std::string>{path});
        // Another program's entry under the same name is not this login item.
        XdgAutostart other(dir / "autostart", path + "2");
        EXPECT_EQ(other.status(), LoginItemStatus::NotRegistered);
        // Nothing but the entry is left in the folder.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "autostart")) {
            EXPECT_EQ(entry.path().filename(), XdgAutostart::kEntryName);
            ++files;
        }
        EXPECT_EQ(files, 1);
        items.unregisterItem();
        EXPECT_EQ(items.status(), LoginItemStatus::NotRegistered);
        EXPECT_FALSE(std::filesystem::exists(items.entryPath()));
        // Removing what is not there succeeds.
        EXPECT_NO_THROW(items.unregisterItem());
    }
}

TEST(XdgAutostart, ExecQuotingIsExact)
{
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/vantile", R"("/usr/bin/vantile")"},
        {"/a b/v", R"("/a b/v")"},
        {"/a\\b", R"("/a\\\\b")"},
        {"/a\"b", R"("/a\\"b")"},
        {"/a$b`c", R"("/a\\$b\\`c")"},
        {"/100%", R"("/100%%")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostart::execValue(c.path), c.exec) << c.path;
}

TEST(XdgAutostart, EntryFileReadsAsWritten)
{
    TempDir dir;
    XdgAutostart items(dir.path(), "/opt/a b/vantile");
    items.registerItem();
    const std::string text = test::readFile(items.entryPath());
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/a b/vantile\"\n"), std::string::npos);
    // Masking with perms::all compares only the rwx bits, so any setuid, setgid or sticky bits are
    // left out of the comparison.
    EXPECT_EQ(std::filesystem::status(items.entryPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
}

TEST(XdgAutostart, NewlineIsRefused)
{
    TempDir dir;
    // A line break would split the entry file, so registration must throw this exact sentence and
    // write nothing.
    XdgAutostart items(dir / "autostart", "/opt/two\nlines/vantile");
    try {
        items.registerItem();
        FAIL() << "a path with a line break registered";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Open at login needs a program path without line breaks.");
    }
    EXPECT_FALSE(std::filesystem::exists(items.entryPath()));
    EXPECT_EQ(items.status(), LoginItemStatus::NotRegistered);
}

TEST(XdgAutostart, SwitchedOffOrForeignEntriesReadNotRegistered)
{
    const std::string exe = "/usr/bin/vantile";
    const struct {
        const char* name;
        const char* contents;
        LoginItemStatus status;
    } cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=\"/usr/bin/vantile\"\n", LoginItemStatus::Enabled},
        {"unquoted with an argument", "[Desktop Entry]\nExec=/usr/bin/vantile --settings\n", LoginItemStatus::Enabled},
        {"hidden", "[Desktop Entry]\nExec=\"/usr/bin/vantile\"\nHidden=true\n", LoginItemStatus::NotRegistered},
        {"disabled", "[Desktop Entry]\nExec=\"/usr/bin/vantile\"\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::NotRegistered},
        {"another program", "[Desktop Entry]\nExec=\"/usr/bin/other\"\n", LoginItemStatus::NotRegistered},
        {"Exec in another group", "[Desktop Action x]\nExec=\"/usr/bin/vantile\"\n", LoginItemStatus::NotRegistered},
        {"an open quote", "[Desktop Entry]\nExec=\"/usr/bin/vantile\n", LoginItemStatus::NotRegistered},
        {"no Exec", "[Desktop Entry]\nType=Application\n", LoginItemStatus::NotRegistered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        XdgAutostart items(dir.path(), exe);
        test::writeFile(items.entryPath(), c.contents);
        EXPECT_EQ(items.status(), c.status);
    }
    // Registering over a hidden entry turns it on again.
    TempDir dir;
    XdgAutostart items(dir.path(), exe);
    // Registering rewrites the hidden entry, so the Hidden line no longer applies.
    test::writeFile(items.entryPath(), "[Desktop Entry]\nExec=\"/usr/bin/vantile\"\nHidden=true\n");
    items.registerItem();
    EXPECT_EQ(items.status(), LoginItemStatus::Enabled);
}

TEST(XdgAutostart, UnwritableFolderFailsWithASentence)
{
    TempDir dir;
    // A file where the folder should be.
    test::writeFile(dir / "autostart", "");
    XdgAutostart items(dir / "autostart", "/usr/bin/vantile");
    try {
        items.registerItem();
        FAIL() << "registered into a file";
    } catch (const std::runtime_error& error) {
        // rfind(…, 0) == 0 checks that the message starts with this prefix; the rest of the text
        // is left unchecked.
        EXPECT_EQ(std::string(error.what()).rfind("The login item could not be saved (", 0), 0u) << error.what();
    }
    EXPECT_EQ(items.status(), LoginItemStatus::NotRegistered);
}

TEST(XdgAutostart, DefaultFolderFollowsTheBaseDirectoryRules)
{
    // The environment is saved here and restored at the end. By then XDG_CONFIG_HOME has already
    // been unset, so when it was unset originally nothing more is needed.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config ? config : "";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";

    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(XdgAutostart::defaultFolder(), "/cfg/autostart");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/u", 1);
    // A relative XDG_CONFIG_HOME is ignored, and the folder falls back to HOME/.config, just as it
    // does when the variable is unset.
    EXPECT_EQ(XdgAutostart::defaultFolder(), "/home/u/.config/autostart");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostart::defaultFolder(), "/home/u/.config/autostart");

    if (config)
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
} // namespace vantile::platform
