#pragma once

#include <QByteArray>

#include <cstddef>
#include <filesystem>

namespace vantile {

// Writes the bytes as a complete new file that replaces whatever stood under the name in one
// step; a failure leaves the old file untouched and no temporary file behind. Throws
// std::system_error, whose text is the system's.
void writeFileAtomically(const std::filesystem::path& file, const QByteArray& bytes);

// Writes every byte to fd, going on after interruptions and short writes. Throws
// std::system_error.
void writeAll(int fd, const void* data, std::size_t size);

} // namespace vantile
