#include "app/desktop/desktop_files.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <memory>

namespace vantile {

namespace {

QUrl folderOf(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()));
}

} // namespace

void DesktopFilePanels::run(QWidget* parent, const platform::PanelRequest& request, platform::PanelAnswer answer)
{
    using Kind = platform::PanelRequest::Kind;
    auto* dialog = new QFileDialog(parent, QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    switch (request.kind) {
    case Kind::OpenFile:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::ChooseFolder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case Kind::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(QString::fromStdString(request.proposedName));
        break;
    }
    if (!request.canCreateFolders)
        dialog->setOption(QFileDialog::ReadOnly);
    if (!request.prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));

    auto pending = std::make_shared<platform::PanelAnswer>(std::move(answer));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, pending](int result) {
        // Answered once, also when the dialog finishes twice.
        platform::PanelAnswer respond = std::exchange(*pending, nullptr);
        if (!respond)
            return;
        const QList<QUrl> urls = dialog->selectedUrls();
        if (result != QDialog::Accepted || urls.isEmpty()) {
            respond(std::nullopt);
            return;
        }
        const QUrl& url = urls.first();
        respond(url.isLocalFile() ? std::filesystem::path(url.toLocalFile().toStdString()) : std::filesystem::path());
    });
    dialog->open();
}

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
