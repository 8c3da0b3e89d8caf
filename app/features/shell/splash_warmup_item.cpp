#include "features/shell/splash_warmup_item.h"

#include "features/shell/scene_gl_defaults.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>

namespace oxlen {

namespace {
// 3 by 3 drawn into 2 by 2: not a power of two, scaled (a picture drawn one to one may take a
// copy instead of the shader).
constexpr int pictureSide = 3;
constexpr qreal drawnSide = 2;

QImage pictureOf(QColor color) {
    QImage picture(pictureSide, pictureSide, QImage::Format_RGB32);
    picture.fill(color.rgb());
    return picture;
}
}  // namespace

SplashWarmupItem::SplashWarmupItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setSize(QSizeF(drawnSide, drawnSide));
    // Under whatever the root shows.
    setZ(-1);
    if (window()) watch(window());
}

SplashWarmupItem::~SplashWarmupItem() {
    disconnect(swapped_);
}

QSGNode* SplashWarmupItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    if (node || !window()) return node;
    auto* made = new QSGSimpleTextureNode;
    made->setTexture(window()->createTextureFromImage(pictureOf(window()->color())));
    made->setOwnsTexture(true);
    made->setFiltering(QSGTexture::Linear);
    made->setRect(boundingRect());
    drawn_ = true;
    return made;
}

void SplashWarmupItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) watch(value.window);
}

void SplashWarmupItem::watch(QQuickWindow* window) {
    disconnect(swapped_);
    if (!window) return;
    // From this first frame on, so that what it builds is what the later frames use.
    SceneGlDefaults::keep(*window);
    // Emitted on the render thread; taken on the event loop, after the frame is out.
    swapped_ =
        connect(window, &QQuickWindow::frameSwapped, this, &SplashWarmupItem::frameSwapped, Qt::QueuedConnection);
}

void SplashWarmupItem::frameSwapped() {
    if (!drawn_) return;
    disconnect(swapped_);
    deleteLater();
}

}  // namespace oxlen

#include "moc_splash_warmup_item.cpp"
