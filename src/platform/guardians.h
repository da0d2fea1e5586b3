#pragma once

namespace vantile::platform {

// Runs the guardian of a real desktop when the arguments ask for one (each desktop's guardian is
// this program started with its flag and the server it guards, whatever this process's
// environment would choose); answers whether they did, with the exit status in `status`.
bool runGuardian(int argc, char** argv, int* status);

} // namespace vantile::platform
