// The main of the host's tests: a GUI application on a private X display with a window manager,
// its Qt Quick windows on OpenGL as in the program.
// Listing the tests needs no display; without Xvfb the tests run offscreen and those that need a
// window manager skip.
#include "host/host_window.h"
#include "host/platform/gl_driver.h"
#include "support/private_display.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    oxlen::test::PrivateDisplay display;
    if (!listing && display.start()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        if (!listing) std::fprintf(stderr, "host tests: no private display (Xvfb, openbox): offscreen\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        QGuiApplication app(argc, argv);
        oxlen::host::HostWindow::selectOpenGl();
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
        oxlen::host::keepGlDriverLoaded();
    }
    display.stop();
    return code;
}
