#pragma once

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/screencast/screencast_session.h"
#include "platform/pipewire/pipewire_stream.h"
#include "platform/screen_capture.h"

#include <memory>
#include <string>

class QTimer;

namespace vantile::platform::gnome {

// Capture of a monitor through the compositor's screencast: each stream is a session of its
// own recording the monitor by its connector, with the pointer as metadata, consumed over
// PipeWire. GNOME cannot leave windows out of a monitor's picture: the filter's excluded
// applications are accepted and ignored.
class GnomeScreenCapture final : public ScreenCapture {
public:
    // `remote`: the PipeWire remote the compositor streams to (the default one when empty).
    GnomeScreenCapture(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote);

    bool preflightAccess() override { return true; }
    bool requestAccess() override { return true; }
    void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentHandler done) override;
    std::shared_ptr<CaptureStream> makeStream(const CaptureFilter& filter, const CaptureConfiguration& configuration,
                                              StopHandler stopped) override;

    // For measurements: frames with a picture that reached a stream's handler.
    int deliveredPictures() const { return *delivered_; }

private:
    DisplayConfigBus& bus_;
    ScreencastSignals& signals_;
    const std::string remote_;
    std::shared_ptr<int> delivered_ = std::make_shared<int>(0);
};

// One stream of a monitor. Main thread only.
class GnomeCaptureStream final : public CaptureStream, public std::enable_shared_from_this<GnomeCaptureStream> {
public:
    GnomeCaptureStream(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote, DisplayID display,
                       const CaptureConfiguration& configuration, ScreenCapture::StopHandler stopped,
                       std::shared_ptr<int> delivered);
    ~GnomeCaptureStream() override;

    std::optional<CaptureError> addScreenOutput(SampleHandler handler) override;
    std::optional<CaptureError> removeScreenOutput() override;
    void startCapture(Completion done) override;
    void updateConfiguration(const CaptureConfiguration& configuration, Completion done) override;
    void stopCapture(Completion done) override;

private:
    void nodeAdded(std::uint32_t node);
    void fail(const CaptureError& error);
    void halt();

    DisplayConfigBus& bus_;
    ScreencastSignals& signals_;
    const std::string remote_;
    const DisplayID display_;
    CaptureConfiguration configuration_;
    ScreenCapture::StopHandler stopped_;
    SampleHandler handler_;
    std::shared_ptr<int> delivered_;
    Completion pendingStart_;
    std::unique_ptr<ScreencastSession> session_;
    std::unique_ptr<pipewire::PipeWireStream> stream_;
    std::unique_ptr<QTimer> timeout_;
};

} // namespace vantile::platform::gnome
