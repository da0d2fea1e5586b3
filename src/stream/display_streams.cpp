/*
 * Keeps the open display streams in a map from route to session and is the only place that adds or
 * removes them. open checks the screens, the route and the destination, and asks for
 * screen-recording access. It then registers the new session and its close handler, tells
 * onChange, and awaits the capture start. end is the single removal path: it erases the entry,
 * dismisses the session and tells onChange. stop, stopAll and reconcile all go through end, and
 * reconcile also re-fits the streams that survive a display change.
 */
#include "stream/display_streams.h"

#include "platform/desktop_words.h"
#include "platform/display_services.h"

#include <exception>
#include <vector>

namespace vantile {

DisplayStreams::~DisplayStreams()
{
    // Ending the lifetime first makes every guard taken from it report gone, so close handlers and
    // an open that resumes later return without touching the map.
    lifetime_.end();
    // The map is swapped out before the loop, so nothing reached from dismiss can find or erase
    // the entries being walked.
    auto sessions = std::exchange(sessions_, {});
    for (auto& [route, session] : sessions) {
        // Cleared so that closing the session calls nothing back into an object being destroyed.
        session->onClose = nullptr;
        session->dismiss();
    }
}

void DisplayStreams::setWindowSystem(StreamSurfaceFactory* surfaces, platform::PointerLocation* pointer)
{
    surfaces_ = surfaces;
    pointer_ = pointer;
}

std::optional<platform::DesktopScreen> DisplayStreams::screenForStream(DisplayID display) const
{
    // A display hidden in a mirror set has no screen of its own.
    for (const platform::DesktopScreen& screen : platform::current().desktopScreens().screens())
        if (screen.number && std::uint32_t(*screen.number) == display)
            return screen;
    return std::nullopt;
}

async::Task<> DisplayStreams::open(DisplayID source, std::optional<DisplayID> destination)
{
    const std::optional<platform::DesktopScreen> sourceScreen = screenForStream(source);
    if (!sourceScreen)
        throw DisplayStreamError(QStringLiteral("The source display is unavailable."));
    std::optional<platform::DesktopScreen> targetScreen;
    if (destination) {
        if (*destination == source)
            throw DisplayStreamError(QStringLiteral("Choose a different display for full-screen streaming."));
        targetScreen = screenForStream(*destination);
        if (!targetScreen)
            throw DisplayStreamError(QStringLiteral("The destination display is unavailable."));
    }
    const StreamRoute route{source, destination};
    if (auto it = sessions_.find(route); it != sessions_.end()) {
        it->second->surface().orderFront();
        co_return;
    }
    if (destination)
        for (const auto& [open, session] : sessions_)
            if (open.destination == destination)
                throw DisplayStreamError(QStringLiteral("This destination already has a stream. Stop that stream before opening another here."));

    platform::ScreenCapture& capture = platform::current().screenCapture();
    // Access is requested only when the preflight check fails; the request's answer decides
    // whether to throw.
    if (!capture.preflightAccess() && !capture.requestAccess())
        throw DisplayStreamError(
            QStringLiteral("%1 does not allow Vantile to record the screen. Allow it, then reopen Vantile.").arg(QString::fromStdString(platform::desktopSubject())));
    // With no surface factory handed in, no window can be made, so the open ends quietly with
    // nothing registered.
    if (!surfaces_)
        co_return;

    const std::shared_ptr<DisplayStreamSession> session = DisplayStreamSession::make(*surfaces_, pointer_, *sourceScreen, targetScreen);
    // Registered before start is awaited, so a repeat open of this route meanwhile only brings the
    // window forward, and the destination check already counts it.
    sessions_[route] = session;
    std::weak_ptr<DisplayStreamSession> weakSession = session;
    // The handler acts only while this object lives and the map still holds this very session for
    // the route, so a late close from a replaced session cannot end its successor.
    session->onClose = [this, guard = lifetime_.guard(), weakSession, route](const std::optional<QString>& error) {
        const std::shared_ptr<DisplayStreamSession> closing = weakSession.lock();
        if (!guard || !closing)
            return;
        auto it = sessions_.find(route);
        if (it == sessions_.end() || it->second != closing)
            return;
        end(route);
        if (error && onError) {
            // A copy is called, so the sink may reassign onError while it runs.
            const auto report = onError;
            report(*error);
        }
    };
    changed();
    session->surface().orderFront();

    // Taken before suspending, because this object may be destroyed while start is awaited.
    const async::WeakGuard guard = lifetime_.guard();
    std::exception_ptr failure;
    try {
        co_await session->start(source);
    } catch (...) {
        failure = std::current_exception();
    }
    // Thrown on only while this very session still holds the route; a stream that was ended
    // or replaced meanwhile ends quietly.
    if (!failure || !guard)
        co_return;
    auto it = sessions_.find(route);
    if (it == sessions_.end() || it->second != session)
        co_return;
    end(route);
    std::rethrow_exception(failure);
}

void DisplayStreams::end(const StreamRoute& route)
{
    auto it = sessions_.find(route);
    if (it == sessions_.end())
        return;
    // The local shared pointer keeps the session alive after the erase; erasing first means a
    // close callback set off by dismiss finds no entry and returns.
    const std::shared_ptr<DisplayStreamSession> session = it->second;
    sessions_.erase(it);
    session->dismiss();
    changed();
}

void DisplayStreams::changed()
{
    if (onChange) {
        const auto change = onChange;
        change();
    }
}

void DisplayStreams::stop(DisplayID source)
{
    // Routes are collected first because end erases from the map being walked.
    std::vector<StreamRoute> routes;
    for (const auto& [route, session] : sessions_)
        if (route.source == source)
            routes.push_back(route);
    for (const StreamRoute& route : routes)
        end(route);
}

void DisplayStreams::stopAll()
{
    std::vector<StreamRoute> routes;
    for (const auto& [route, session] : sessions_)
        routes.push_back(route);
    for (const StreamRoute& route : routes)
        end(route);
}

void DisplayStreams::reconcile(const std::set<DisplayID>& active)
{
    // Walks a copy, because ending or re-fitting one stream can change the map.
    const auto open = sessions_;
    for (const auto& [route, session] : open) {
        // Ended meanwhile by what an earlier one set off.
        if (auto it = sessions_.find(route); it == sessions_.end() || it->second != session)
            continue;
        // Example: with only display 1 active, a picture-in-picture stream of 1 is re-fitted,
        // while a stream from 1 onto 2 is ended with the message.
        if (active.contains(route.source) && (!route.destination || active.contains(*route.destination))) {
            if (std::optional<platform::DesktopScreen> source = screenForStream(route.source))
                session->updateGeometry(*source, route.destination ? screenForStream(*route.destination) : std::nullopt);
            continue;
        }
        end(route);
        if (onError) {
            const auto report = onError;
            report(QStringLiteral("The display stream closed because a selected display disconnected."));
        }
    }
}

std::set<DisplayID> DisplayStreams::activeSources() const
{
    // A source streamed both to a window and full screen appears once.
    std::set<DisplayID> sources;
    for (const auto& [route, session] : sessions_)
        sources.insert(route.source);
    return sources;
}

} // namespace vantile
