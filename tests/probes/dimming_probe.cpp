// Dims a white backdrop through the desktop's own overlay, for the desktop test: reads the
// brightness of display 1 of the world, sets it to 0.5, and writes what happened, one line
// each, to the file named by its argument. It then runs until it is ended.
#include "app/desktop/desktop_dimming.h"
#include "async/task.h"
#include "picture/brightness_control.h"
#include "probes/probe_report.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <exception>

using namespace vantile;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString reportPath = QString::fromLocal8Bit(argv[1]);
    auto report = [reportPath](const QString& line) { reportLine(reportPath, line); };

    QWidget backdrop(nullptr, Qt::FramelessWindowHint);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, Qt::white);
    backdrop.setPalette(palette);
    backdrop.setAutoFillBackground(true);
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();

    DesktopDimmingOverlays overlays;
    BrightnessControl control(&overlays);
    auto body = [&]() -> async::Task<> {
        const BrightnessSample read = co_await control.read(1);
        report(QStringLiteral("read %1 %2").arg(read.value).arg(read.method));
        try {
            const BrightnessSample set = co_await control.set(1, 0.5);
            report(QStringLiteral("set %1 %2").arg(set.value).arg(set.method));
        } catch (const std::exception& error) {
            report(QStringLiteral("error %1").arg(QString::fromUtf8(error.what())));
        }
    };
    // Once the backdrop is up.
    QTimer::singleShot(300, [&] { async::spawn(body); });
    return app.exec();
}
