// The rotation worker: the program started with the worker flag, talking to the application
// over its standard input, which is a socket.

#include "display/display_details.h"
#include "display/rotation.h"
#include "display/rotation_panel.h"
#include "platform/display_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace vantile::DisplayDetails {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChannel = STDIN_FILENO;

template <typename Number>
std::optional<Number> readDecimal(std::string_view text)
{
    // An optional plus sign, then digits only.
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isRightAngle(int degrees) { return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270; }

bool send(RotationByte byte) { return platform::sendByte(kChannel, std::uint8_t(byte)); }

// Lets the process's events run for one slice: the next event, waiting at most a slice for
// it, then whatever else arrives within another slice.
void runEventSlice()
{
    const std::chrono::milliseconds slice(RotationTimeouts::kSliceMs);
    {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(slice);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QEventLoop loop;
    QTimer::singleShot(slice, &loop, &QEventLoop::quit);
    loop.exec();
}

class Worker {
public:
    Worker(DisplayID id, QString key, int original, int selected)
        : id_(id), key_(std::move(key)), original_(original), selected_(selected)
    {
    }

    void run(int argc, char** argv)
    {
        if (!send(RotationByte::ready))
            return;
        if (receiveRotationByte(kChannel, RotationTimeouts::kRotateMs) != RotationByte::rotate)
            return;

        // Headless: the process needs an event loop for the display notices, nothing more.
        int appArgc = argc;
        QCoreApplication app(appArgc, argv);
        platform::DisplayConfigurator& configurator = platform::current().configurator();
        std::uint64_t token = 0;
        if (configurator.addReconfigurationCallback([](DisplayID, std::uint32_t) {}, &token) != platform::kSuccess) {
            send(RotationByte::failed);
            return;
        }
        converse();
        configurator.removeReconfigurationCallback(token);
    }

private:
    platform::DisplayServices& displays() { return platform::current().displays(); }

    // Watches for the angle to show, at most the show time on the monotonic clock.
    bool waitForAngle(int degrees)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(RotationTimeouts::kShowMs);
        for (;;) {
            std::optional<DisplayID> live = liveID(id_, key_);
            if (live && std::fabs(displays().rotation(*live) - degrees) <= 0.1)
                return true;
            runEventSlice();
            if (Clock::now() >= deadline)
                return false;
        }
    }

    void converse()
    {
        std::optional<DisplayID> live = liveID(id_, key_);
        if (!live || displays().isInMirrorSet(*live) || !OVCanRotateDisplay(*live)
            || displays().rotation(*live) != double(original_) || !OVRequestRotation(*live, selected_)) {
            send(RotationByte::failed);
            return;
        }

        const bool shown = waitForAngle(selected_);
        if (!shown) {
            send(RotationByte::failed);
        } else if (!send(RotationByte::rotated)) {
            send(RotationByte::failed);
        } else {
            std::optional<RotationByte> decision = receiveRotationByte(kChannel, RotationTimeouts::kDecisionMs);
            if (decision == RotationByte::keep) {
                std::optional<DisplayID> now = liveID(id_, key_);
                if (now && displays().rotation(*now) == double(selected_) && send(RotationByte::keep))
                    return;
            }
        }
        // Once it was seen, the rotation counts as confirmed, whether or not the news got through.
        send(revert(shown));
    }

    // Turns the display back to the original angle; answers the final byte.
    RotationByte revert(bool confirmed)
    {
        std::optional<DisplayID> live = liveID(id_, key_);
        if (!live)
            return RotationByte::revert;
        // Turned elsewhere by other means since: leave it there.
        if (confirmed && std::lround(displays().rotation(*live)) != selected_)
            return RotationByte::revert;
        if (!OVRequestRotation(*live, original_))
            return RotationByte::failed;
        return waitForAngle(original_) ? RotationByte::revert : RotationByte::failed;
    }

    const DisplayID id_;
    const QString key_;
    const int original_;
    const int selected_;
};

} // namespace

bool handleRotationWorker(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], kRotationWorkerFlag) != 0)
        return false;
    // From here on this process is the worker, whatever its arguments say.
    if (argc != 6)
        return true;
    std::optional<DisplayID> id = readDecimal<DisplayID>(argv[2]);
    std::optional<int> original = readDecimal<int>(argv[4]);
    std::optional<int> selected = readDecimal<int>(argv[5]);
    if (!id || !original || !selected || *original == *selected || !isRightAngle(*original) || !isRightAngle(*selected))
        return true;
    Worker(*id, QString::fromUtf8(argv[3]), *original, *selected).run(argc, argv);
    return true;
}

} // namespace vantile::DisplayDetails
