#include "app/desktop/tray_status_item.h"

#include "app/desktop/tray_icon_image.h"
#include "ui/symbols.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>

namespace vantile {

TrayStatusItem::TrayStatusItem()
{
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        platform::PressKind kind;
        switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick: // the second press of a quick pair is a press too
            kind = platform::PressKind::Primary;
            break;
        case QSystemTrayIcon::Context:
            kind = platform::PressKind::Secondary;
            break;
        default:
            return;
        }
        const QPoint pointer = QCursor::pos();
        if (handler_)
            handler_(platform::StatusPress{kind, platform::shellClock(), {double(pointer.x()), double(pointer.y())}});
    });
}

void TrayStatusItem::setImage(const std::string& name, bool isTemplate)
{
    const QString image = QString::fromStdString(name);
    if (!isTemplate) {
        tray_.setIcon(ui::Symbols::image(image));
        return;
    }
    // The application's text colour says nothing about the tray's bar, which may be light under
    // a dark application or dark under a light one: the template reads on either.
    tray_.setIcon(TrayIconImage::icon(ui::Symbols::imagePath(image), QGuiApplication::palette().color(QPalette::WindowText)));
}

void TrayStatusItem::setImageDescription(const std::string&)
{
    // The tray draws only the icon; its description travels as the tool tip.
}

void TrayStatusItem::setAccessibilityLabel(const std::string&)
{
    // The system tray has no accessible name of its own apart from the tool tip.
}

void TrayStatusItem::setToolTip(const std::string& text)
{
    tray_.setToolTip(QString::fromStdString(text));
}

void TrayStatusItem::setPressHandler(std::function<void(const platform::StatusPress&)> handler)
{
    handler_ = std::move(handler);
}

void TrayStatusItem::show()
{
    tray_.show();
}

std::optional<platform::Rect> TrayStatusItem::buttonRect()
{
    const QRect g = tray_.geometry();
    if (g.isEmpty())
        return std::nullopt;
    return platform::Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void TrayStatusItem::setHighlighted(bool on)
{
    // A tray icon has no pressed look; the state is kept for the rest of the shell.
    highlighted_ = on;
}

bool TrayStatusItem::available()
{
    // A shown tray icon docks by itself when a tray host starts later.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace vantile
