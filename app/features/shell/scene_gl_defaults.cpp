#include "features/shell/scene_gl_defaults.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace oxlen {

void SceneGlDefaults::keep(QQuickWindow& window) {
    if (window.findChild<SceneGlDefaults*>(QString(), Qt::FindDirectChildrenOnly)) return;
    new SceneGlDefaults(window);
}

SceneGlDefaults::SceneGlDefaults(QQuickWindow& window) : QObject(&window) {
    // Render thread, the frame's context current; before the main pass's commands run.
    connect(
        &window, &QQuickWindow::beforeRenderPassRecording, &window,
        [&window] {
            QSGRendererInterface* renderer = window.rendererInterface();
            if (!renderer || renderer->graphicsApi() != QSGRendererInterface::OpenGL) return;
            QOpenGLContext* context = QOpenGLContext::currentContext();
            if (!context) return;
            // Between the external commands the scene graph forgets what it knows of the state.
            window.beginExternalCommands();
            QOpenGLFunctions* gl = context->functions();
            gl->glEnable(GL_DITHER);
            gl->glBlendFunc(GL_ONE, GL_ZERO);
            window.endExternalCommands();
        },
        Qt::DirectConnection);
}

}  // namespace oxlen

#include "moc_scene_gl_defaults.cpp"
