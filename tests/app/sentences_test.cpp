// Every sentence the program can show is a string literal of its sources (the tr() texts, the
// exceptions' sentences, the notices): none of them may name a system other than Linux.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The literals of one C++ source, comments left out (a comment may well say where a name came from).
std::vector<std::string> literals(const std::string& code)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (code.compare(i, 2, "/*") == 0) {
            i = code.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
        } else if (code[i] == '\'') {
            // A character literal ('"' among them).
            for (++i; i < code.size() && code[i] != '\''; ++i)
                if (code[i] == '\\')
                    ++i;
        } else if (code[i] == '"') {
            std::string text;
            for (++i; i < code.size() && code[i] != '"'; ++i) {
                if (code[i] == '\\')
                    ++i;
                text += code[i];
            }
            found.push_back(text);
        }
    }
    return found;
}

TEST(Sentences, LiteralsAreFoundAndCommentsLeftOut)
{
    EXPECT_EQ(literals("f(\"a \\\"b\\\"\"); // \"macOS\"\n/* \"Dock\" */ g('\"', u\"c\");"),
              (std::vector<std::string>{"a \"b\"", "c"}));
}

TEST(Sentences, NoneNamesAnotherSystem)
{
    // The words of the system the product was first written for, and its shortcut glyphs.
    const char* const oldWords[] = {"macOS", "Mac OS", "this Mac", "Quartz", "Dock", "Finder", "Applications",
                                    "Apple backlight", "System Settings", "System Preferences", "Privacy & Security",
                                    "\u2318", "\u2325", "\u2303"};
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(VANTILE_SOURCE_DIR) / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream code;
        code << in.rdbuf();
        for (const std::string& text : literals(code.str()))
            for (const char* word : oldWords)
                EXPECT_EQ(text.find(word), std::string::npos)
                    << entry.path().lexically_relative(VANTILE_SOURCE_DIR).string() << ": \"" << text << "\"";
    }
    EXPECT_GT(files, 100) << "the sources were found";
}

} // namespace
