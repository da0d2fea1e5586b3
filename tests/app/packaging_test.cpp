// What a distribution installs: every file the installation makes is in its manifest (the
// command's link too), the icons of the fixed sizes are drawn, the manual page names the options
// the help names, and the desktop entry and AppStream metainfo pass their validators.
#include "support/process.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vantile {
namespace {

namespace fs = std::filesystem;

// Result of one child process; status stays -1 when the process didn't finish in time or didn't
// exit normally.
struct Ran {
    int status = -1;
    QString output;
};

// stdout and stderr are merged into one output. Each environment entry is "NAME=value" and is
// added over the inherited environment. A process still running after 120 seconds, or one that
// crashed, reports status -1 with whatever it printed.
Ran runProgram(const QString& program, const QStringList& arguments, const QStringList& environment = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // section splits at the first '=': field 0 is the name, and field 1 onwards keeps any
        // later '=' inside the value.
        for (const QString& entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromLocal8Bit(process.readAll())};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// The options of --help, in their printed order: lines that start with two spaces, then a
// double-dash name, then a space.
QStringList helpOptions()
{
    QStringList options;
    const QString help = QString::fromStdString(test::runVantile({"--help"}).out);
    // MultilineOption makes ^ match at the start of every line of the help, not only at the start
    // of the text.
    static const QRegularExpression line(QStringLiteral("^  (--[a-z-]+) "), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(help); it.hasNext();)
        options << it.next().captured(1);
    return options;
}

QStringList manualOptions()
{
    // The manual page template in the source tree; an unreadable page gives an empty list, which
    // then fails the comparison.
    QFile page(QStringLiteral(VANTILE_SOURCE_DIR "/packaging/vantile.1.in"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    // An option is the bold first line of a tagged paragraph: ".TP", then ".B \-\-name".
    QStringList options;
    const QStringList lines = QString::fromUtf8(page.readAll()).split(u'\n');
    // The scan starts at 1 because each line is judged with the one before it. mid(3) drops ".B "
    // and the escaped "\-" become plain dashes.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i - 1] == QLatin1String(".TP") && lines[i].startsWith(QLatin1String(".B \\-\\-")))
            options << lines[i].mid(3).replace(QLatin1String("\\-"), QLatin1String("-"));
    return options;
}

TEST(Packaging, ManualPageNamesTheOptionsOfTheHelp)
{
    const QStringList help = helpOptions();
    // Guards against a help text the pattern no longer matches, which would make two empty lists
    // compare equal.
    ASSERT_TRUE(help.contains(QLatin1String("--version"))) << help.join(u' ').toStdString();
    // QStringList equality also checks order, so the manual must list the options in the help's
    // order.
    EXPECT_EQ(manualOptions(), help) << "manual: " << manualOptions().join(u' ').toStdString()
                                     << "\nhelp: " << help.join(u' ').toStdString();
}

TEST(Packaging, InstallationIsInItsManifestWithIconsOfEverySize)
{
    test::TempDir destination;
    // DESTDIR puts the /usr tree under the temporary directory, so the build's own install step
    // runs without touching the system.
    const Ran installed = runProgram(QStringLiteral("cmake"),
                                     {QStringLiteral("--install"), QStringLiteral(VANTILE_BUILD_DIR), QStringLiteral("--prefix"),
                                      QStringLiteral("/usr")},
                                     {QStringLiteral("DESTDIR=") + QString::fromStdString(destination.path().string())});
    ASSERT_EQ(installed.status, 0) << installed.output.toStdString();

    std::set<std::string> manifest;
    // The manifest written by the same install run lists absolute /usr paths, one per line, with
    // no DESTDIR.
    QFile list(QStringLiteral(VANTILE_BUILD_DIR "/install_manifest.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.isEmpty())
            manifest.insert(line.toStdString());
    std::set<std::string> tree;
    // Symlinks count even when they point at directories, while real directories are left out; the
    // leading "/" makes the paths match the manifest's form.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destination.path()))
        if (entry.is_symlink() || !entry.is_directory())
            tree.insert("/" + entry.path().lexically_relative(destination.path()).string());
    EXPECT_EQ(tree, manifest);

    // The command is a link to the program, which answers.
    const fs::path command = destination / "usr/bin/vantile";
    // The command must be a link; running it through the link shows the link resolves to a working
    // program.
    ASSERT_TRUE(fs::is_symlink(command));
    const Ran version = runProgram(QString::fromStdString(command.string()), {QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0) << version.output.toStdString();
    // The whole output is compared, so any extra line or warning fails.
    EXPECT_EQ(version.output.toStdString(), "vantile " VANTILE_VERSION "\n");

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral("%1/usr/share/icons/hicolor/%2x%2/apps/vantile.png")
                                 .arg(QString::fromStdString(destination.path().string()))
                                 .arg(size);
        const QImage icon(file);
        ASSERT_FALSE(icon.isNull()) << file.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size)) << file.toStdString();
        // Drawn, not blank: the corners are clear and the middle is the icon's blue.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;
        // A point on the middle column, one eighth down, is sampled; at 256 that is (128, 32).
        const QRgb middle = icon.pixel(size / 2, size / 8);
        EXPECT_EQ(qAlpha(middle), 255) << size;
        EXPECT_GT(qBlue(middle), qRed(middle)) << size;
    }
}

TEST(Packaging, DesktopEntryAndMetainfoPassTheirValidators)
{
    // Both tools are looked up on PATH; the test is skipped rather than failed when either is
    // missing.
    const QString desktopValidator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (desktopValidator.isEmpty() || appstream.isEmpty())
        GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed (desktop-file-utils, appstream)";
    const Ran entry = runProgram(desktopValidator, {QStringLiteral(VANTILE_SOURCE_DIR "/packaging/vantile.desktop")});
    EXPECT_EQ(entry.status, 0) << entry.output.toStdString();
    // Empty output means no warnings or hints either, not only a zero exit.
    EXPECT_EQ(entry.output.toStdString(), "");
    // Warnings fail the validator too: the one that stays is the identifier, which is not a
    // reversed domain name while the project has no domain of its own.
    const Ran metainfo = runProgram(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--no-color"),
                                                QStringLiteral(VANTILE_SOURCE_DIR "/packaging/vantile.metainfo.xml")});
    // The check that the validator really ran and printed its verdict; otherwise the loop below
    // would pass on empty output.
    ASSERT_TRUE(metainfo.output.contains(QLatin1String("Validation"))) << metainfo.output.toStdString();
    for (const QString& line : metainfo.output.split(u'\n')) {
        // Every error line fails, and every warning line must be the one allowed kind.
        EXPECT_FALSE(line.startsWith(QLatin1String("E: "))) << line.toStdString();
        if (line.startsWith(QLatin1String("W: "))) {
            EXPECT_TRUE(line.contains(QLatin1String("cid-desktopapp-is-not-rdns"))) << line.toStdString();
        }
    }
}

} // namespace
} // namespace vantile
