#pragma once

// Puts back, before each frame's own drawing, the two pieces of OpenGL state that the scene graph
// leaves as it finds them but others change behind it: dithering (the video engine turns it off
// when it starts) and the blend factors (opaque nodes are drawn with blending off and whatever
// factors the last blended node or the video item left). Neither changes a pixel, but a software
// renderer builds a shader program per combination of them (tens of milliseconds each): with the
// defaults kept, the programs built ahead at start-up (see SceneWarmupLayer) are the ones every
// later frame uses. OpenGL only; nothing elsewhere.

#include <QObject>

class QQuickWindow;

namespace oxlen {

class SceneGlDefaults : public QObject {
    Q_OBJECT
public:
    // Once per window; the keeper lives as long as the window.
    static void keep(QQuickWindow& window);

private:
    explicit SceneGlDefaults(QQuickWindow& window);
};

}  // namespace oxlen
