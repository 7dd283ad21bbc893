// The widget tests need one QApplication for the whole run; without a display they use Qt's
// offscreen platform, which the test registration also sets. The Windows build has no offscreen
// platform: there they run on the windows platform (under wine, on a virtual display).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RastrelTamlow"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
