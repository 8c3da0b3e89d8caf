// The main of the screen test programs: real QML in real Qt Quick windows on a private X display
// (Xvfb with openbox, so windows are managed and can be activated), rendered through OpenGL as in
// the program (Mesa's llvmpipe under Xvfb).
#include "host/platform/gl_driver.h"
#include "support/private_display.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    if (listing) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    oxlen::test::PrivateDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "screen tests: the private display (Xvfb, openbox) did not start\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The media engine renders through OpenGL: Qt Quick must too, here as in the program.
    setenv("QSG_RHI_BACKEND", "opengl", 1);
    int rc = 0;
    {
        QGuiApplication app(argc, argv);
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
        oxlen::host::keepGlDriverLoaded();
    }
    display.stop();
    return rc;
}
