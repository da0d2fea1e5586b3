#pragma once

#include <QByteArray>

#include <filesystem>

namespace vantile {

// Writes the bytes as a complete new file that replaces whatever stood under the name in one
// step, flushed to the disk first; a failure leaves the old file untouched and no temporary
// file behind. Throws std::system_error, whose text is the system's.
void writeFileAtomically(const std::filesystem::path& file, const QByteArray& bytes);

} // namespace vantile
