/*
 * Views the byte array as a string and hands it to the platform's whole-file replacement with
 * syncing on, turning a nonzero error number into std::system_error in the generic category.
 */
#include "overrides/atomic_write.h"

#include "platform/file_kit.h"

#include <system_error>

namespace vantile {

void writeFileAtomically(const std::filesystem::path& file, const QByteArray& bytes)
{
    const std::string_view contents(bytes.constData(), std::size_t(bytes.size()));
    if (const int error = platform::replaceFile(file, contents, {.mode = 0666, .exactMode = false, .sync = true}))
        throw std::system_error(error, std::generic_category());
}

} // namespace vantile
