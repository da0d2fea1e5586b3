#include "app/desktop/desktop_files.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

namespace vantile {

namespace {

QUrl folderOf(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
}

} // namespace

DesktopFileManager::DesktopFileManager(QDBusConnection bus) : bus_(std::move(bus)) { }

void DesktopFileManager::reveal(const std::filesystem::path& file)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    const QUrl folder = folderOf(file);
    if (!bus_.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asked without waiting; a bus without a file manager answers with an error, and then the
    // folder opens as a plain URL.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), nullptr);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

} // namespace vantile
