/*
 * Runs a rotation preview through a child copy of the executable, exchanging single bytes over a
 * socket pair. The constructor launches the worker, waits for ready, sends rotate and waits for
 * rotated; finish then sends keep or revert. When the worker no longer answers, finish checks the
 * live display and, for a revert, starts a second preview with the angles swapped and keeps it.
 */
#include "display/rotation.h"

#include "display/display_details.h"
#include "platform/display_services.h"

#include <cmath>
#include <string>
#include <system_error>
#include <vector>

namespace vantile {

std::optional<RotationByte> receiveRotationByte(int socket, int timeoutMs)
{
    std::optional<std::uint8_t> byte = platform::receiveByte(socket, timeoutMs);
    // Bytes outside 1 through 6, such as 0 or 7, are not messages and read the same as a time-out.
    if (!byte || *byte < 1 || *byte > 6)
        return std::nullopt;
    return RotationByte(*byte);
}

DisplayRotationPreview::DisplayRotationPreview(DisplayID id, QString key, int original, int selected)
    : id_(id)
    , key_(std::move(key))
    , original_(original)
    , selected_(selected)
{
    platform::OwnedFd workerEnd;
    if (!platform::makeSocketPair(socket_, workerEnd))
        throw OrientationError::socketPair();
    std::optional<std::string> executable = platform::ownExecutable();
    if (!executable)
        throw OrientationError::noHelper();
    const std::vector<std::string> args{*executable, kRotationWorkerFlag, std::to_string(id_), key_.toStdString(),
                                        std::to_string(original_), std::to_string(selected_)};
    process_ = std::make_unique<platform::ChildProcess>(*executable, args, workerEnd.get());
    // After the launch the application no longer holds the worker's end open itself; a failing
    // close is reported as a system error.
    if (int error = workerEnd.close())
        throw std::system_error(error, std::generic_category());

    if (receiveRotationByte(socket_.get(), RotationTimeouts::kReadyMs) != RotationByte::ready) {
        // The worker is terminated so one that never reported ready does not linger.
        process_->terminate();
        throw OrientationError::didNotStart();
    }
    // Unanswered, the worker turns the display back and ends by itself.
    if (!platform::sendByte(socket_.get(), std::uint8_t(RotationByte::rotate))
        || receiveRotationByte(socket_.get(), RotationTimeouts::kRotatedMs) != RotationByte::rotated)
        throw OrientationError::notConfirmed();
}

void DisplayRotationPreview::finish(bool keep)
{
    const RotationByte decision = keep ? RotationByte::keep : RotationByte::revert;
    if (process_->running() && platform::sendByte(socket_.get(), std::uint8_t(decision))
        && receiveRotationByte(socket_.get(), keep ? RotationTimeouts::kKeepAnswerMs : RotationTimeouts::kRevertAnswerMs)
            == decision)
        return;

    // The worker is gone or did not answer: decide from what the display shows now.
    std::optional<DisplayID> live = DisplayDetails::liveID(id_, key_);
    // Without a live display a keep cannot be honoured and throws; a revert has nothing left to
    // undo and returns.
    if (!live) {
        if (keep)
            throw OrientationError::disconnected();
        return;
    }
    if (keep)
        throw OrientationError::expired();
    // A reverse preview runs only while the display still shows the selected angle, and it is
    // finished with keep; any other angle is left as it is.
    const long angle = std::lround(platform::current().displays().rotation(*live));
    if (angle != selected_)
        return;
    DisplayRotationPreview back(*live, key_, selected_, original_);
    back.finish(true);
}

} // namespace vantile
