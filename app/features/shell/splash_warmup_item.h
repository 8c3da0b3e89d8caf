#pragma once

// A few pixels of the window's own colour, drawn in the window's first frame through the kind of
// node the boot screen's splash is drawn with (an opaque picture that is not a power of two in
// size, scaled smoothly, without blending), then gone once that frame is on the screen. A
// software renderer builds a node kind's shader program when it first draws one (tens of
// milliseconds): built in the frame held while the root is made, it is ready for the splash's
// first frame. It shows nothing: its pixels are the colour the frame is cleared with. From its
// window's first frame on it also has the window keep the drawing state the scene graph's defaults
// (SceneGlDefaults), so that what this and the later warm-ups build is what later frames use.

#include <QQuickItem>

#include <atomic>

namespace oxlen {

class SplashWarmupItem : public QQuickItem {
    Q_OBJECT
public:
    explicit SplashWarmupItem(QQuickItem* parent);
    ~SplashWarmupItem() override;

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);
    void frameSwapped();

    QMetaObject::Connection swapped_;
    // Set on the render thread when the frame being made draws the picture.
    std::atomic<bool> drawn_ = false;
};

}  // namespace oxlen
