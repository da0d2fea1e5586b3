/*
 * Runs a file dialog for an open, folder or save request without blocking. The dialog is opened
 * modal and deletes itself on close. Its finished signal hands the chosen path, or nothing, to the
 * caller's answer.
 */
#include "app/desktop/desktop_files.h"

#include <QFileDialog>
#include <QUrl>

#include <memory>
#include <utility>

namespace vantile {

void DesktopFilePanels::run(QWidget* parent, const platform::PanelRequest& request, platform::PanelAnswer answer)
{
    using Kind = platform::PanelRequest::Kind;
    auto* dialog = new QFileDialog(parent, QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent there is no window to be modal to, so the whole application is blocked
    // instead.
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
    // The read-only option is what keeps the dialog from creating new folders.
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
        // A chosen URL that is not a local file answers with an empty path rather than nullopt, so
        // the caller can tell it apart from a cancel.
        respond(url.isLocalFile() ? std::filesystem::path(url.toLocalFile().toStdString()) : std::filesystem::path());
    });
    dialog->open();
}

} // namespace vantile
