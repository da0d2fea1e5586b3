#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

namespace vantile::test {

// kwin_wayland with its virtual backend, two outputs of 1920x1080, for the KDE platform's
// tests: its own runtime folder, home and socket, and no session bus. The packaged binary may
// carry a file capability that a restricted machine refuses to start, so a copy without it is
// started from a temporary folder. Gone with the object, and with the test program however that
// ends: start it from a thread that lives as long as the compositor should.
class KwinCompositor {
public:
    // None, with the reason in `why`, where kwin cannot start here.
    static std::unique_ptr<KwinCompositor> start(std::string* why);
    ~KwinCompositor();
    KwinCompositor(const KwinCompositor&) = delete;
    KwinCompositor& operator=(const KwinCompositor&) = delete;

    // Ends it and starts it again on the same socket, as a crash and a new login's compositor
    // would; false, with the reason in `why`, when it does not come back.
    bool restart(std::string* why);

    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for its clients.
    const std::string& socket() const { return socket_; }
    const std::string& runtimeFolder() const { return runtime_; }

private:
    KwinCompositor() = default;
    bool launch(std::string* why);
    void stop();
    pid_t pid_ = -1;
    std::string directory_;
    std::string runtime_;
    std::string socket_;
};

// While it lives, this process and the programs it starts (the rotation worker, a guardian,
// the listing) choose the KDE platform on the given compositor.
class KwinEnvironment {
public:
    explicit KwinEnvironment(const KwinCompositor& compositor);
    ~KwinEnvironment();
    KwinEnvironment(const KwinEnvironment&) = delete;
    KwinEnvironment& operator=(const KwinEnvironment&) = delete;

    // The same entries, for a program started with an environment of its own.
    static std::map<std::string, std::string> entries(const KwinCompositor& compositor);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace vantile::test
