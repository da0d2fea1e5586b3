#pragma once

namespace vantile {

// The menu-bar application: creates the GUI application object, makes sure it is the user's
// only running instance, and runs until it is quit. Returns the exit status.
int runApplication(int& argc, char** argv);

} // namespace vantile
