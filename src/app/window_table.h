#pragma once

#include "app/aux_window.h"
#include "platform/shell_services.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>

class QAction;
class QWindow;

namespace vantile {

class UserDefaults;

// The keys of the shell's one-of-a-kind windows; a display's windows are keyed by kind and display.
namespace windowkey {
inline const QString kSettings = QStringLiteral("settings");
inline const QString kNotice = QStringLiteral("notice");
inline const QString kNew = QStringLiteral("new");
inline const QString kConfirm = QStringLiteral("confirm");
} // namespace windowkey

// The shell's auxiliary windows by key: opens each at most once, centres it on the real screen
// of the active window, keeps it on a real screen, and saves and restores the frames of those
// that have a name to save them under. Main thread only.
class WindowTable final : public QObject {
    Q_OBJECT

public:
    WindowTable(platform::ShellServices& shell, UserDefaults& defaults, QObject* parent = nullptr);
    // Windows are dropped without closing: nothing is left to tell.
    ~WindowTable() override;

    static WindowSpec windowSpec(const QString& key);

    // Told before a window opens or comes forward (the menu panel hides).
    std::function<void()> willPresent;
    // Told first when a window is about to close.
    std::function<void(QWidget*)> willClose;
    // The menu panel, which never counts as the active window when centring.
    std::function<const QWidget*()> panel;
    // The application's commands, which work in every window.
    void setCommands(QList<QAction*> commands) { commands_ = std::move(commands); }

    // Hides the panel, brings an open window forward unchanged (dropping the content) or makes a
    // new one around the content, then activates the application.
    AuxWindow* present(const QString& key, QWidget* content);
    void closeWindow(const QString& key);
    // Every window reports here before it closes.
    void windowWillClose(QWidget* window);

    AuxWindow* window(const QString& key) const;
    QStringList windowKeys() const;
    // Whether that native window is one of the table's.
    bool holds(const QWindow* window) const;

private:
    // Whether a saved frame was used.
    bool restoreFrame(AuxWindow* window);
    void saveFrame(AuxWindow* window);
    void centre(QWidget* window);
    // Moves (and where needed shrinks) a window to lie on that real screen.
    void keepOnRealScreen(QWidget* window, std::optional<std::size_t> screen);
    // Places the window again once the window manager has framed it, if it was placed before:
    // without its decoration known, a title bar could land above the screen or under a panel.
    void placeOnceFramed(AuxWindow* window, bool restored);
    // The real screen of the active window, else the primary one.
    std::optional<std::size_t> activeRealScreen();

    platform::ShellServices& shell_;
    UserDefaults& defaults_;
    QList<QAction*> commands_;
    std::map<QString, QPointer<AuxWindow>> windows_;
};

} // namespace vantile
