/*
 * Makes a uniquely named directory under the system temporary directory that lasts as long as the
 * TempDir object, and removes it with everything inside when the object is destroyed. It also
 * provides whole-file binary read and write helpers.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantile::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantile-test-XXXXXX").string();
    // mkdtemp rewrites the six X characters in place. That is why the string's own buffer is
    // passed, and why the same string is then kept as the path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload of remove_all keeps a failed removal from throwing out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    // Truncates any existing file. Only a stream left in a failed state, after opening or writing,
    // raises an exception.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace vantile::test
