#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

// Tests that work with other programs on the test display of scripts/services/x11.sh run as an
// X11 client of it, so their clipboard and windows are real ones there. Without that display they
// run offscreen and skip (X11DisplayTest).
int main(int argc, char **argv)
{
    chooseTestDisplay();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
