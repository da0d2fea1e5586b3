#pragma once

#include "display/display_failure.h"
#include "display/model.h"
#include "platform/local_process.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantile {

// The single-byte messages between the application and its rotation worker.
enum class RotationByte : std::uint8_t {
    ready = 1,   // worker: started, arguments valid
    rotate = 2,  // application: rotate now
    rotated = 3, // worker: the display shows the selected angle
    keep = 4,    // application: keep it; worker, as the answer: kept
    revert = 5,  // application: undo it; worker, as its last word: back at the original angle
    failed = 6,  // worker: a step failed
};

// Waits up to timeoutMs for the socket to become readable, then reads one byte. None on
// time-out, a failed wait or read, end of file, or a byte that is no message.
std::optional<RotationByte> receiveRotationByte(int socket, int timeoutMs);

// The worker's command-line flag; the arguments after it are the display identifier, the
// display key, the original angle and the selected angle.
inline constexpr const char* kRotationWorkerFlag = "--ovralis-rotation-preview";

// Every wait of the rotation, in one place.
namespace RotationTimeouts {
inline constexpr int kReadyMs = 3000;      // application: ready after the launch
inline constexpr int kRotatedMs = 6000;    // application: rotated after rotate
inline constexpr int kKeepAnswerMs = 1000; // application: the answer to keep
inline constexpr int kRevertAnswerMs = 6000; // application: the answer to revert
inline constexpr int kRotateMs = 3000;     // worker: rotate after ready
inline constexpr int kShowMs = 4000;       // worker: an angle to show (selected, or original when reverting)
inline constexpr int kSliceMs = 25;        // worker: one slice of events while it watches
inline constexpr int kDecisionMs = 19000;  // worker: the decision after rotated
} // namespace RotationTimeouts

// The error of the rotation preview; what() is the sentence the user reads.
class OrientationError : public std::runtime_error {
public:
    explicit OrientationError(const QString& text) : std::runtime_error(text.toStdString()) { }
    QString errorDescription() const { return QString::fromUtf8(what()); }

    static OrientationError socketPair() { return OrientationError(QStringLiteral("Could not prepare rotation rollback.")); }
    static OrientationError noHelper() { return OrientationError(QStringLiteral("Could not find the rotation helper.")); }
    static OrientationError didNotStart() { return OrientationError(QStringLiteral("The rotation helper did not start.")); }
    static OrientationError notConfirmed()
    {
        return OrientationError(QStringLiteral("%1 did not confirm the requested orientation.").arg(desktopSubject()));
    }
    static OrientationError disconnected()
    {
        return OrientationError(QStringLiteral("The display disconnected before the change was kept."));
    }
    static OrientationError expired()
    {
        return OrientationError(
            QStringLiteral("The rotation preview expired or the display changed. Select the angle again."));
    }
};

// A running rotation preview: the worker process has turned the display and waits for the
// decision. Main thread only; the waits for the worker's answers block for at most the
// time-outs above. Releasing the preview closes the application's end of the socket, which
// the worker takes as the end of the conversation (and reverts unless it was told to keep).
class DisplayRotationPreview {
public:
    // Starts the worker and makes it rotate; returns once the rotation shows. Throws
    // OrientationError, or std::system_error when the worker cannot be launched.
    DisplayRotationPreview(DisplayID id, QString key, int original, int selected);
    DisplayRotationPreview(const DisplayRotationPreview&) = delete;
    DisplayRotationPreview& operator=(const DisplayRotationPreview&) = delete;

    // Ends the preview by keeping or reverting. Throws OrientationError (and what a second
    // worker started to rotate back throws).
    void finish(bool keep);

    DisplayID id() const { return id_; }
    const QString& key() const { return key_; }
    int original() const { return original_; }
    int selected() const { return selected_; }

private:
    friend struct RotationPreviewProbe; // tests reach the worker and the socket

    std::unique_ptr<platform::ChildProcess> process_;
    platform::OwnedFd socket_;
    const DisplayID id_;
    const QString key_;
    const int original_;
    const int selected_;
};

} // namespace vantile
