/*
 * Provides the scene for the stream tests: a small simulated world of four displays on a virtual
 * scheduler, fake stream windows that log what a session does to them, a fake pointer, and a
 * DisplayStreams wired to all three. The world's clock and delayed deliveries go through the
 * scheduler, so nothing happens until a test calls settle or advance. Tests read results through
 * the scene's errors, changes, capture counters and recorded world calls, and through the surfaces
 * list in the order the surfaces were made.
 */
#pragma once

#include "async/task.h"
#include "async/virtual_scheduler.h"
#include "platform/fake/shell_fakes.h"
#include "stream/display_streams.h"
#include "stream/stream_surface.h"

#include "support/worlds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantile::test {

using namespace std::chrono_literals;

// A stream window that records what its session did to it.
class FakeSurface final : public StreamSurface {
public:
    // The frame starts at the origin with the content size; with titleBar at 0, frame and content
    // are the same size.
    FakeSurface(bool fullScreen, StreamSize content) : fullScreen(fullScreen), frame_{0, 0, content.width, content.height} {}

    void setTitle(const QString& t) override { title = t; }
    Rect frame() override { return frame_; }
    // Content is the frame less titleBar in height, and setContentSize adds it back, so the two
    // stay consistent for any titleBar.
    StreamSize contentSize() override { return {frame_.width, frame_.height - titleBar}; }
    void setFrame(const Rect& f) override
    {
        frame_ = f;
        // log keeps the order of frame, content, front and close calls for tests that check it.
        log.push_back("frame");
    }
    void setContentSize(StreamSize size) override
    {
        frame_.width = size.width;
        frame_.height = size.height + titleBar;
        log.push_back("content");
    }
    void setAspectConstraint(const AspectConstraint& c) override { constraint = c; }
    void orderFront() override
    {
        ++fronted;
        log.push_back("front");
    }
    void close() override
    {
        closedByCall = true;
        log.push_back("close");
    }
    bool locksWindowAspect() override { return locks; }
    int clockwiseTurns() override { return turns; }
    void showFrame(const platform::FrameRef& f) override
    {
        shown = f;
        ++frames;
        // A shown frame hides the status, as the real canvas does after its first frame.
        statusVisible = false;
    }
    void clearPicture() override
    {
        shown.reset();
        ++clears;
    }
    void setStatus(const QString& text, bool visible) override
    {
        status = text;
        statusVisible = visible;
    }
    void setHandlers(std::function<void()> close, std::function<void()> aspect) override
    {
        willClose = std::move(close);
        aspectChange = std::move(aspect);
    }
    void clearHandlers() override
    {
        willClose = nullptr;
        aspectChange = nullptr;
    }
    // Only the close handler is checked; aspectChange is set and cleared together with it.
    bool hasHandlers() override { return bool(willClose); }

    // The person closes the window.
    void personCloses()
    {
        // The handler is copied before it runs, so a handler that clears the handlers does not
        // destroy the function while it executes; with no handler set, nothing happens.
        if (auto close = willClose)
            close();
    }

    bool fullScreen;
    double titleBar = 0;
    QString title;
    AspectConstraint constraint;
    bool locks = true;
    int turns = 0;
    platform::FrameRef shown;
    int frames = 0;
    int clears = 0;
    int fronted = 0;
    bool closedByCall = false;
    // The surface starts with the canvas's initial status visible, so tests can see when the first
    // frame hides it.
    QString status = QStringLiteral("Starting preview…");
    bool statusVisible = true;
    std::vector<std::string> log;
    std::function<void()> willClose;
    std::function<void()> aspectChange;

private:
    Rect frame_;
};

class FakeSurfaces final : public StreamSurfaceFactory {
public:
    std::shared_ptr<StreamSurface> makeSurface(bool fullScreen, StreamSize content) override
    {
        auto s = std::make_shared<FakeSurface>(fullScreen, content);
        // Every surface is kept, shared and in creation order, so tests can index made and still
        // inspect a window after its session let go of it.
        made.push_back(s);
        return s;
    }
    std::vector<std::shared_ptr<FakeSurface>> made;
};

// Built in (1) 2560 × 1440 points at 2×, named "Studio Panel"; a monitor (2) to its right,
// 1280 × 800 at 1×; a projector (3) below the panel, 1024 × 768 at 1×; and (4) mirroring 1.
inline sim::WorldModel streamWorld()
{
    sim::WorldModel m;
    // The mode arguments here are an id, the point size, the pixel size and a refresh rate, as the
    // 2× panel's 2560 × 1440 and 5120 × 2880 show.
    sim::SimDisplay a = display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    a.builtIn = true;
    a.screenName = "Studio Panel";
    a.modes = {mode(1, 2560, 1440, 5120, 2880, 60), mode(2, 1920, 1080, 3840, 2160, 60)};
    a.currentMode = 1;
    sim::SimDisplay b = display(2, "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");
    b.screenName = "Side Monitor";
    b.modes = {mode(11, 1280, 800, 1280, 800, 60)};
    b.currentMode = 11;
    b.origin = {2560, 0};
    sim::SimDisplay c = display(3, "0D6C2B8E-1F3A-4E5D-8B7C-6A9F0E1D2C03");
    c.screenName = "Projector";
    c.modes = {mode(21, 1024, 768, 1024, 768, 60)};
    c.currentMode = 21;
    c.origin = {0, 1440};
    // Display 4 has no screen name and mirrors display 1; the tests expect it to have no screen of
    // its own.
    sim::SimDisplay d = display(4);
    d.modes = {mode(31, 2560, 1440, 2560, 1440, 60)};
    d.currentMode = 31;
    d.mirrorSource = 1;
    m.displays = {a, b, c, d};
    return m;
}

// Streams on a small world in virtual time, with fake windows and a fake pointer.
struct StreamScene {
    // Member order matters: the scheduler and its scope are built first and destroyed last, and
    // world refers into installed, which is declared just before it.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    InstalledWorld installed;
    sim::World& world;
    FakeSurfaces surfaces;
    platform::fake::FakePointerLocation pointer;
    std::unique_ptr<DisplayStreams> streams;
    std::vector<QString> errors;
    int changes = 0;

    explicit StreamScene(sim::WorldModel model = streamWorld()) : installed(std::move(model)), world(installed.world())
    {
        // The world's clock reads the scheduler's virtual time. Both the configurator and the
        // screen capture deliver delayed work through postAfter, so every simulated delay passes
        // only when the test advances time.
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
        auto deliver = [this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        };
        installed.platform().configurator().setDelivery(deliver);
        installed.platform().screenCapture().setDelivery(deliver);
        // The pointer starts off every screen, so a new picture-in-picture window is placed on its
        // source screen unless a test moves the pointer.
        pointer.at = {-1000, -1000};
        streams = std::make_unique<DisplayStreams>();
        streams->setWindowSystem(&surfaces, &pointer);
        streams->onError = [this](const QString& text) { errors.push_back(text); };
        streams->onChange = [this] { ++changes; };
    }
    ~StreamScene()
    {
        // The streams go first, and the scheduler then runs their posted teardown while the world
        // and scheduler still exist; members are destroyed only after this body.
        streams.reset();
        scheduler.runUntilIdle();
    }

    const sim::SimScreenCapture::Counters& counters() { return installed.platform().screenCapture().counters(); }

    // Opens a stream in a task; the outcome is the error's sentence, "" on success, or
    // "pending" while it has not finished.
    struct Opening {
        // The outcome is shared, so the task can write it after open has returned and after the
        // Opening has been copied; it reads "pending" until the task ends.
        std::shared_ptr<std::string> outcome = std::make_shared<std::string>("pending");
        const std::string& result() const { return *outcome; }
    };
    Opening open(DisplayID source, std::optional<DisplayID> destination = std::nullopt)
    {
        Opening o;
        // The task holds the outcome by value but this scene by pointer, so the scene must outlive
        // it. An exception's message becomes the outcome; otherwise the outcome is set empty.
        auto body = [this, source, destination, outcome = o.outcome]() -> async::Task<> {
            std::string result;
            try {
                co_await streams->open(source, destination);
            } catch (const std::exception& e) {
                result = e.what();
            }
            *outcome = result;
        };
        async::spawn(std::move(body));
        return o;
    }
    void settle() { scheduler.runUntilIdle(); }
    void advance(std::chrono::milliseconds by) { scheduler.advance(by); }
    std::size_t countCalls(const std::string& name)
    {
        std::size_t n = 0;
        // Counts calls that start with name, so calls recorded with an argument suffix, like
        // "captureStart(1)", count for the bare name.
        for (const std::string& call : world.calls())
            n += call.rfind(name, 0) == 0;
        return n;
    }
    platform::DesktopScreen screen(DisplayID id)
    {
        for (const platform::DesktopScreen& s : installed.platform().desktopScreens().screens())
            if (s.number && *s.number == id)
                return s;
        // A display with no desktop screen records a test failure but returns a default screen, so
        // the test keeps running.
        ADD_FAILURE() << "no screen for display " << id;
        return {};
    }
};

} // namespace vantile::test
