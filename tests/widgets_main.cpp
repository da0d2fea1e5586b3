#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

// The off-screen platform says so whenever a window asks for what it cannot do (raise, masks,
// size hints); those lines say nothing about the code under test.
static QtMessageHandler previousHandler = nullptr;

static void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

int main(int argc, char** argv)
{
    // The views draw off screen. The desktop tests start their own X server and run the
    // application there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    previousHandler = qInstallMessageHandler(quietHandler);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
