#include "app/desktop/desktop_files.h"

#include "support/temp_dir.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QFileDialog>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantile {
namespace {

using platform::PanelRequest;
using Answer = std::optional<std::optional<std::filesystem::path>>; // outer: answered at all

// Takes the last QFileDialog child of the window, or null when the panel made none.
QFileDialog* openDialog(QWidget& parent)
{
    const QList<QFileDialog*> dialogs = parent.findChildren<QFileDialog*>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

struct PanelScene {
    test::TempDir dir;
    QWidget window;
    DesktopFilePanels panels;
    // Stays empty until the callback runs; after it, holds nullopt for a cancelled panel or the
    // chosen path.
    Answer answer;

    PanelScene()
    {
        window.resize(400, 300);
        window.show();
    }
    QFileDialog* run(const PanelRequest& request)
    {
        // The callback writes into this scene, so the scene has to outlive the dialog it opens.
        panels.run(&window, request, [this](const std::optional<std::filesystem::path>& path) { answer = path; });
        return openDialog(window);
    }
};

TEST(DesktopFilePanels, AnswerLaterWithoutAnEventLoopOfTheirOwn)
{
    PanelScene s;
    test::writeFile(s.dir / "panel.edid", "x");
    // The last request field false gives a read-only dialog here, while true in the folder panel
    // below does not.
    QFileDialog* dialog = s.run({PanelRequest::Kind::OpenFile, "Choose original display EDID", "", "", false});
    ASSERT_NE(dialog, nullptr);
    // Still empty here, so run() returned before any choice was made.
    EXPECT_FALSE(s.answer) << "run() returns while the panel is open";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->windowTitle(), "Choose original display EDID");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly)) << "no folders made here";
    dialog->setDirectory(QString::fromStdString(s.dir.path().string()));
    dialog->selectFile(QString::fromStdString((s.dir / "panel.edid").string()));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(s.answer);
    // Set right after accept() with no event processing, so the callback runs within accept.
    EXPECT_EQ(*s.answer, s.dir / "panel.edid");
}

TEST(DesktopFilePanels, FolderAndSavePanels)
{
    {
        PanelScene s;
        QFileDialog* dialog = s.run({PanelRequest::Kind::ChooseFolder, "Choose an export folder", "Export Here", "", true});
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Export Here");
        EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
        // A rejected panel still answers: the outer optional is set and holds nullopt.
        dialog->reject();
        ASSERT_TRUE(s.answer);
        EXPECT_EQ(*s.answer, std::nullopt) << "cancelled";
    }
    {
        PanelScene s;
        QFileDialog* dialog = s.run({PanelRequest::Kind::Save, "", "", "Left-Top.edid", true});
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->setDirectory(QString::fromStdString(s.dir.path().string()));
        // A bare name is taken relative to the directory set above; the answer is the joined path.
        dialog->selectFile(QStringLiteral("Left-Top.edid"));
        static_cast<QDialog*>(dialog)->accept();
        ASSERT_TRUE(s.answer);
        EXPECT_EQ(*s.answer, s.dir / "Left-Top.edid");
    }
}

// The desktop's file manager on a private bus: answers ShowItems and records what it was asked.
class FileManagerOnTheBus final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Other interfaces and members return false and are left to the bus library; a ShowItems call
    // has its first argument recorded as a string list and gets an empty reply, so the caller's
    // call completes.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != DesktopFileManager::kInterface || message.member() != "ShowItems")
            return false;
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }
    std::vector<QStringList> shown;
};

// Folders opened as URLs instead: the desktop's URL opener, stood in for by a handler.
class OpenedUrls final : public QObject {
    Q_OBJECT

public:
    // Every QDesktopServices::openUrl with a file URL now reaches open() instead of the desktop;
    // the destructor removes the handler so later tests are unaffected.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// A bus daemon of the test's own, ended with the test.
struct PrivateBus {
    QProcess daemon;
    QString address;
    PrivateBus()
    {
        // dbus-daemon prints its address as the first line; on failure address stays empty and the
        // tests skip.
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Both named connections are dropped before the daemon ends, so no later test reuses a
        // connection to a dead bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("vantile-test-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("vantile-test-manager"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }
};

TEST(DesktopFileManager, RevealsThroughTheFileManagerOnTheBus)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "needs dbus-daemon";
    QDBusConnection managerBus = bus.connect(QStringLiteral("vantile-test-manager"));
    ASSERT_TRUE(managerBus.isConnected());
    FileManagerOnTheBus manager;
    // The object is registered at its path before the service name is claimed, so a call that
    // finds the name also finds the object.
    ASSERT_TRUE(managerBus.registerVirtualObject(DesktopFileManager::kPath, &manager));
    ASSERT_TRUE(managerBus.registerService(DesktopFileManager::kService));
    OpenedUrls opened;

    DesktopFileManager files(bus.connect(QStringLiteral("vantile-test-client")));
    files.reveal("/tmp/exports/DisplayVendorID-10ac/DisplayProductID-a0c7");
    // The call travels through the daemon, so its arrival is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.empty(); }, 5000));
    ASSERT_EQ(manager.shown.size(), 1u);
    // The path goes to the file manager as a single file URL.
    EXPECT_EQ(manager.shown[0], QStringList{"file:///tmp/exports/DisplayVendorID-10ac/DisplayProductID-a0c7"});
    // A short pause lets a wrongly taken fallback open a URL before its absence is checked.
    QTest::qWait(50);
    EXPECT_TRUE(opened.urls.empty()) << "the file manager answered";
    managerBus.unregisterService(DesktopFileManager::kService);
}

TEST(DesktopFileManager, WithoutAFileManagerTheFolderOpens)
{
    // Declared outside the bus block so both fallbacks below record into the same list.
    OpenedUrls opened;
    {
        // A bus on which nobody owns the file-manager name.
        PrivateBus bus;
        if (bus.address.isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
        DesktopFileManager files(bus.connect(QStringLiteral("vantile-test-client")));
        // With nobody owning the file-manager name, the folder holding the file is opened instead.
        files.reveal("/tmp/exports/Left-Top.edid");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.urls.empty(); }, 5000));
    }
    // No bus at all.
    DesktopFileManager unconnected(QDBusConnection(QStringLiteral("vantile-no-bus")));
    unconnected.reveal("/tmp/other/file.edid");
    // Both fallbacks open the parent folder, in call order.
    EXPECT_EQ(opened.urls, (std::vector<QUrl>{QUrl::fromLocalFile("/tmp/exports"), QUrl::fromLocalFile("/tmp/other")}));
}

} // namespace
} // namespace vantile

#include "desktop_files_test.moc"
