/*
 * Keeps the auxiliary windows by key, and present is the single path that creates or reuses one. A
 * new window is centred on the active real screen, or given its saved frame, and is placed again
 * once the window manager adds its frame. Frames of windows with an autosave name are stored in
 * the defaults as "x y w h". A closing window reports through windowWillClose, which saves its
 * frame and drops its entry.
 */
#include "app/window_table.h"

#include "app/qt_rect.h"
#include "app/real_screen.h"
#include "async/scheduler.h"
#include "state/user_defaults.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <QEvent>
#include <QMargins>
#include <QPointer>

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantile {

using platform::Point;
using platform::Rect;

namespace {

// The settings window is the only spec with an autosave name, so it is the only one whose frame is
// stored.
const QString kSettingsAutosave = QStringLiteral("OvralisSettings");

// A saved frame is written once a move or resize has settled this long (and at close).
constexpr std::chrono::milliseconds kFrameSettle{500};

// For example, the settings frame is stored under "NSWindow Frame OvralisSettings".
QString frameKey(const QString& autosaveName)
{
    return QStringLiteral("NSWindow Frame ") + autosaveName;
}

} // namespace

WindowTable::WindowTable(platform::ShellServices& shell, UserDefaults& defaults, QObject* parent)
    : QObject(parent), shell_(shell), defaults_(defaults)
{
}

WindowTable::~WindowTable()
{
    // Entries whose window is already gone hold a null pointer, and deleting that does nothing.
    for (auto& [key, window] : windows_)
        delete window.data();
    windows_.clear();
}

WindowSpec WindowTable::windowSpec(const QString& key)
{
    using S = WindowSpec;
    constexpr int closable = S::Titled | S::Closable;
    constexpr int full = S::Titled | S::Closable | S::Miniaturizable | S::Resizable;
    // Fixed keys are matched exactly and per-display keys by prefix. An unknown key gets a
    // default-constructed spec.
    if (key == windowkey::kSettings)
        return {QObject::tr("Vantile Settings"), {820, 608}, full, QSize(660, 415), false, kSettingsAutosave};
    if (key == windowkey::kNotice)
        return {QObject::tr("Vantile"), {410, 154}, closable, std::nullopt, true, {}};
    if (key == windowkey::kNew)
        return {QObject::tr("Virtual Screen"), {458, 326}, closable, std::nullopt, false, {}};
    if (key == windowkey::kConfirm)
        return {QObject::tr("Confirm Display Change"), {375, 115}, S::Titled, std::nullopt, true, {}};
    if (key.startsWith(QStringLiteral("modes-")))
        return {QObject::tr("Display Mode"), {500, 480}, full, QSize(390, 320), false, {}};
    if (key.startsWith(QStringLiteral("info-")))
        return {QObject::tr("Display Information"), {450, 353}, closable, std::nullopt, false, {}};
    if (key.startsWith(QStringLiteral("override-")))
        return {QObject::tr("Display Override"), {490, 462}, full, QSize(390, 320), false, {}};
    return {};
}

AuxWindow* WindowTable::window(const QString& key) const
{
    auto it = windows_.find(key);
    return it == windows_.end() ? nullptr : it->second.data();
}

QStringList WindowTable::windowKeys() const
{
    QStringList keys;
    // Entries whose window has been destroyed are left out.
    for (const auto& [key, window] : windows_)
        if (window)
            keys << key;
    return keys;
}

bool WindowTable::holds(const QWindow* native) const
{
    for (const auto& [key, window] : windows_)
        if (window && window->windowHandle() == native)
            return true;
    return false;
}

// The content always passes to this call. It is deleted when the key already has a window, and
// otherwise handed to the new one.
AuxWindow* WindowTable::present(const QString& key, QWidget* content)
{
    if (willPresent)
        willPresent();
    AuxWindow* w = window(key);
    bool restored = false;
    if (w) {
        // The open window keeps its content and its state.
        delete content;
    } else {
        // The close callback checks through a QPointer whether the table still exists, then always
        // schedules the window for deletion.
        QPointer<WindowTable> self(this);
        w = new AuxWindow(windowSpec(key), content, [self](AuxWindow* closing) {
            if (self)
                self->windowWillClose(closing);
            closing->deleteLater();
        });
        for (QAction* command : commands_)
            w->addAction(command);
        centre(w);
        if (!w->windowSpec().autosaveName.isEmpty()) {
            // After centring, so that a saved frame wins.
            restored = restoreFrame(w);
            // Written once the frame has settled, not on every step of a drag.
            QPointer<AuxWindow> weak(w);
            // Each frame change bumps the counter and schedules a check 500 ms later, and only a
            // check whose number still matches saves. For example, moves at 0, 100 and 200 ms give
            // 1, 2 and 3, so only the check at 700 ms writes.
            auto changes = std::make_shared<std::uint64_t>(0);
            w->onFrameChange = [self, weak, changes] {
                const std::uint64_t mine = ++*changes;
                async::scheduler().postAfter(kFrameSettle, [self, weak, changes, mine] {
                    if (self && weak && *changes == mine)
                        self->saveFrame(weak);
                });
            };
        }
        windows_[key] = w;
    }
    // A window is "made" when it was neither visible nor minimized, so a minimized window is not
    // placed again.
    const bool made = !w->isVisible() && !w->isMinimized();
    shell_.activation().activate();
    w->show();
    // Now that its frame is known, a new window is centred again, or a restored one kept on the
    // real screen that shows it.
    if (made && !restored)
        centre(w);
    else if (made)
        keepOnRealScreen(w, realscreen::screenShowing(shell_.realScreens(), toRect(w->frameGeometry())));
    // The window manager may add its frame later, and FrameWatch then repeats the placement.
    if (made)
        placeOnceFramed(w, restored);
    w->raise();
    w->activateWindow();
    return w;
}

void WindowTable::closeWindow(const QString& key)
{
    // An unknown key does nothing.
    if (AuxWindow* w = window(key))
        w->closeWindow();
}

void WindowTable::windowWillClose(QWidget* closing)
{
    if (willClose)
        willClose(closing);
    // A frame still settling is written now.
    if (auto* aux = qobject_cast<AuxWindow*>(closing); aux && !aux->windowSpec().autosaveName.isEmpty())
        saveFrame(aux);
    // The entry is found by pointer value. The loop breaks at once because erasing invalidates the
    // iterator.
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it->second == closing) {
            windows_.erase(it);
            break;
        }
}

namespace {

// Watches a window until the window manager has put its frame around it, then runs the
// placement once more with the frame as it is then; a frame already known when the window was
// placed needs nothing more.
class FrameWatch final : public QObject {
public:
    // Parented to the window, so the watch is deleted with it. The margins at placement time are
    // the baseline against which a new frame is detected.
    FrameWatch(QWidget* window, std::function<void()> place)
        : QObject(window), window_(window), placedWith_(margins(window)), place_(std::move(place))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        const bool telling = t == QEvent::Move || t == QEvent::Resize || t == QEvent::WindowActivate || t == QEvent::Expose
            || t == QEvent::Hide;
        // Every event is passed on, and only these types are examined.
        if (watched != window_ || !telling)
            return false;
        // A window hidden before it got its frame stops being watched.
        if (t == QEvent::Hide) {
            deleteLater();
            return false;
        }
        const QMargins now = margins(window_);
        // Null margins mean there is no frame yet. Unchanged margins mean the placement already
        // took them into account.
        if (now.isNull() || now == placedWith_)
            return false;
        // The filter is removed before placing, so the Move and Resize events caused by the
        // placement itself do not re-enter it.
        window_->removeEventFilter(this);
        deleteLater();
        if (place_)
            place_();
        return false;
    }

private:
    // For example, an outer frame at (100, 70) around content at (105, 100) gives a left margin of
    // 5 and a top margin of 30.
    static QMargins margins(const QWidget* w)
    {
        const QRect outer = w->frameGeometry();
        const QRect inner = w->geometry();
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    }

    QWidget* window_;
    QMargins placedWith_;
    std::function<void()> place_;
};

} // namespace

void WindowTable::placeOnceFramed(AuxWindow* w, bool restored)
{
    QPointer<WindowTable> self(this);
    QPointer<AuxWindow> weak(w);
    new FrameWatch(w, [self, weak, restored] {
        if (!self || !weak)
            return;
        // A restored frame is only kept on the screen that shows it, while a new window is centred
        // again.
        if (restored)
            self->keepOnRealScreen(weak, realscreen::screenShowing(self->shell_.realScreens(), toRect(weak->frameGeometry())));
        else
            self->centre(weak);
    });
}

void WindowTable::keepOnRealScreen(QWidget* w, std::optional<std::size_t> screen)
{
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    // A missing or out-of-range index leaves the window where it is.
    if (!screen || *screen >= real.size())
        return;
    // The window's content is kept inside the screen's usable area less the frame around it
    // (known once the window is shown).
    const QRect inner = w->geometry();
    const QRect outer = w->isVisible() ? w->frameGeometry() : inner;
    Rect area = real[*screen].available;
    // The area shrinks by the frame's thickness so the whole outer frame fits. For example, 0,0
    // 1920×1080 with margins 5 left, 30 top, 5 right and 5 bottom becomes 5,30 1910×1045.
    area.x += inner.left() - outer.left();
    area.y += inner.top() - outer.top();
    area.width -= outer.width() - inner.width();
    area.height -= outer.height() - inner.height();
    const QRect kept = toQRect(realscreen::keepInside(toRect(inner), area));
    if (kept != inner)
        w->setGeometry(kept);
}

std::optional<std::size_t> WindowTable::activeRealScreen()
{
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    QWidget* active = QApplication::activeWindow();
    // The menu panel is skipped, so it never decides where windows are centred.
    const QWidget* skipped = panel ? panel() : nullptr;
    if (active && active != skipped && active->isVisible()) {
        const QRect g = active->frameGeometry();
        // The point is taken in the middle of the frame's centre pixel.
        if (auto i = realscreen::screenAt(real, Point{g.center().x() + 0.5, g.center().y() + 0.5}))
            return i;
    }
    // With no qualifying active window, the first listed screen is used.
    if (!real.empty())
        return 0;
    return std::nullopt;
}

void WindowTable::centre(QWidget* w)
{
    // On the real screen of the active window (else the primary one), like a dialog's parent.
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    const std::optional<std::size_t> screen = activeRealScreen();
    QRect area;
    if (screen && *screen < real.size())
        area = toQRect(real[*screen].available);
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        area = primary->availableGeometry();
    // The frame around the window is known once it is shown.
    const QSize outer = w->isVisible() ? w->frameGeometry().size() : w->size();
    if (!area.isEmpty())
        w->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    // A window larger than the area is then shrunk and clamped into it.
    keepOnRealScreen(w, screen);
}

bool WindowTable::restoreFrame(AuxWindow* w)
{
    const std::optional<QByteArray> saved = defaults_.dataForKey(frameKey(w->windowSpec().autosaveName));
    if (!saved)
        return false;
    const QList<QByteArray> parts = saved->split(' ');
    // Anything but four space-separated integers with a positive width and height counts as no
    // saved frame.
    if (parts.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return false;
    // Used only while it still lies on a real screen; otherwise the window stays centred.
    const QRect frame(v[0], v[1], v[2], v[3]);
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    const std::optional<std::size_t> screen = realscreen::screenShowing(real, toRect(frame));
    // With no screens listed, the saved frame is used as is.
    if (!real.empty() && !screen)
        return false;
    w->setGeometry(frame);
    keepOnRealScreen(w, screen);
    // True tells present that the window is not to be centred again.
    return true;
}

void WindowTable::saveFrame(AuxWindow* w)
{
    // Saved from the content geometry, matching the setGeometry used when restoring.
    const QRect g = w->geometry();
    defaults_.setData(QByteArray::number(g.x()) + ' ' + QByteArray::number(g.y()) + ' ' + QByteArray::number(g.width())
                          + ' ' + QByteArray::number(g.height()),
                      frameKey(w->windowSpec().autosaveName));
}

} // namespace vantile
