#include <QApplication>

#include <gtest/gtest.h>

// Tests whose own windows must be real X11 windows: Qt runs on the test display when the test
// services started one (VOXTREL_TEST_DISPLAY), offscreen otherwise, where those tests skip.
int main(int argc, char **argv)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
