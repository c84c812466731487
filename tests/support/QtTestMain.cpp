// Shared entry of every test program: a QApplication on the offscreen platform (so widgets,
// fonts and printing work without a screen) and GoogleTest on top.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; the thread-safe style re-runs the program so no Qt state is shared.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
