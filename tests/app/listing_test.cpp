/*
 * Tests the JSON pretty printer's exact format and the vantile executable's display listing, run
 * as a child process. The listing runs against world files or the default world. WorldFile writes
 * a world into its own temporary folder, and env() points VANTILE_WORLD at it. The listing tests
 * check exit status, standard output and standard error separately. They cover the default world,
 * edge cases in names and modes, a broken world file, a runtime folder that is a link, and a
 * worker flag.
 */
#include "app/pretty_json.h"

#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantile {
namespace {

using test::runVantile;

// dir is declared before path, whose initializer uses it.
struct WorldFile {
    test::TempDir dir;
    std::string path = (dir / "world.json").string();
    explicit WorldFile(const std::string& json) { test::writeFile(path, json); }
    std::map<std::string, std::string> env() const { return {{"VANTILE_WORLD", path}}; }
};

TEST(PrettyJson, ExactFormat)
{
    // An empty array or object prints with an empty line between its brackets.
    EXPECT_EQ(JsonValue(JsonValue::Array{}).pretty(), "[\n\n]");
    EXPECT_EQ(JsonValue(JsonValue::Object{}).pretty(), "{\n\n}");
    JsonValue nested(JsonValue::Array{JsonValue::Object{{"b", 1}, {"a", JsonValue::Array{true, false}}}, -5});
    // Keys come out sorted ("a" before "b"), with two-space indentation and " : " between key and
    // value.
    EXPECT_EQ(nested.pretty(), "[\n  {\n    \"a\" : [\n      true,\n      false\n    ],\n    \"b\" : 1\n  },\n  -5\n]");
    EXPECT_EQ(JsonValue("a/b \"q\" \\ \x01\n\x1f\x7f ×").pretty(), "\"a\\/b \\\"q\\\" \\\\ \\u0001\\u000a\\u001f\x7f ×\"");
}

TEST(DisplayListing, DefaultWorld)
{
    test::TempDir runtime;
    // An empty VANTILE_WORLD selects the default world, and the runtime folder points into a
    // temporary folder.
    auto r = runVantile({"--list-displays"}, {{"VANTILE_WORLD", ""}, {"XDG_RUNTIME_DIR", runtime.path().string()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, R"([
  {
    "activeMode" : "1512 × 982 · HiDPI · 120 Hz",
    "availableModes" : 9,
    "builtIn" : true,
    "id" : 1,
    "main" : true,
    "name" : "Built-in Panel"
  },
  {
    "activeMode" : "1920 × 1080 · HiDPI · 60 Hz",
    "availableModes" : 9,
    "builtIn" : false,
    "id" : 2,
    "main" : false,
    "name" : "Studio 27 4K"
  }
]
)");
    // The default world became the user's world file.
    EXPECT_TRUE(std::filesystem::exists(runtime / "vantile/world.json"));
}

TEST(DisplayListing, AnUnsafeRuntimeFolderEndsTheProgramSayingSo)
{
    // Without a runtime folder the rule falls back to vantile-<uid> under TMPDIR. Someone left a
    // link there: neither the listing nor the application uses it, and each says why.
    test::TempDir temporary, elsewhere;
    // Named from the real uid, so it matches the folder the program computes.
    const std::filesystem::path folder = temporary / ("vantile-" + std::to_string(::getuid()));
    std::filesystem::create_directory_symlink(elsewhere.path(), folder);
    const std::map<std::string, std::string> env{
        {"VANTILE_WORLD", ""}, {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", temporary.path().string()}};
    // Both the listing and a plain launch must exit 1, print nothing on standard output and name
    // the folder on standard error.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--list-displays"}, std::vector<std::string>{}}) {
        auto r = runVantile(args, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(folder.string()), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing was made through the link";

    // A folder of its own is made, private, and the world file appears in it.
    std::filesystem::remove(folder);
    auto r = runVantile({"--list-displays"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "world.json"));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

TEST(DisplayListing, GoldenOutputs)
{
    struct Case {
        const char* what;
        const char* world;
        const char* out;
    } cases[] = {
        {"no displays", R"({"displays": []})", "[\n\n]\n"},
        {"no current mode, a slash and non-ASCII in the name",
         R"({"displays": [{"id": 3, "screenName": "Büro/Left ×", "modes": [{"id": 1, "width": 800, "height": 600}]}]})",
         "[\n  {\n    \"activeMode\" : \"Unknown\",\n    \"availableModes\" : 1,\n    \"builtIn\" : false,\n"
         "    \"id\" : 3,\n    \"main\" : true,\n    \"name\" : \"Büro\\/Left ×\"\n  }\n]\n"},
        {"a control character in the name is left out",
         R"({"displays": [{"id": 4294967295, "screenName": "Tab\there", "modes": [{"id": 1, "width": 800, "height": 600, "hz": 59.94}], "currentMode": 1}]})",
         "[\n  {\n    \"activeMode\" : \"800 × 600 · 1× · 59.94 Hz\",\n    \"availableModes\" : 1,\n"
         "    \"builtIn\" : false,\n    \"id\" : 4294967295,\n    \"main\" : true,\n    \"name\" : \"Tab here\"\n  }\n]\n"},
    };
    for (const Case& c : cases) {
        WorldFile world(c.world);
        // With the extra flags present, the output is still only the listing.
        auto r = runVantile({"--settings", "--list-displays", "--show-menu"}, world.env());
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(DisplayListing, FailureGoesToStandardErrorOnly)
{
    WorldFile world(R"({"displays": [{"id": 1}]})");
    // A world whose display services fail as a whole.
    test::writeFile(world.path, R"({"displays": [{"id": 1, "hzz": 3}]})");
    auto r = runVantile({"--list-displays"}, world.env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // One line that names the file and the place of its fault, and nothing else.
    EXPECT_EQ(r.err, "vantile: The simulated world could not count online displays (the world file " + world.path
                         + " is not usable: displays[0]: unknown key \"hzz\").\n");
}

TEST(DisplayListing, WorkerFlagComesFirst)
{
    WorldFile world(R"({"displays": []})");
    // As the first argument the worker flag takes over: exit 0, no output and no listing.
    auto worker = runVantile({"--ovralis-rotation-preview", "--list-displays"}, world.env());
    EXPECT_EQ(worker.status, 0);
    EXPECT_EQ(worker.out, "");
    // Only as the first argument.
    auto listing = runVantile({"--list-displays", "--ovralis-rotation-preview"}, world.env());
    EXPECT_EQ(listing.out, "[\n\n]\n");
}

} // namespace
} // namespace vantile
