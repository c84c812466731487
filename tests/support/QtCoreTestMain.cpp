// Entry of the test programs of the headless core: a QGuiApplication on the offscreen platform
// (pictures, fonts and text drawing need no screen) and GoogleTest on top. No widgets exist here.
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork; the thread-safe style re-runs the program so no Qt state is shared.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
