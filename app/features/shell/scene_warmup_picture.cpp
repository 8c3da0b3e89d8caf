#include "features/shell/scene_warmup_picture.h"

#include "ui/design/painted_item_support.h"

#include <QImage>

namespace oxlen {

namespace {
// 3 by 3: not a power of two (a power of two is another kind of texture to a software renderer).
constexpr int pictureSide = 3;
}  // namespace

SceneWarmupPicture::SceneWarmupPicture(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(this, &SceneWarmupPicture::lookChanged, this, &QQuickItem::update);
}

QSGNode* SceneWarmupPicture::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    // Made once: the look is set before the first frame.
    if (node) return node;
    QImage picture(pictureSide, pictureSide, alpha_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    picture.fill(alpha_ ? qRgba(0, 0, 0, 0x80) : qRgb(0x05, 0x07, 0x0c));
    bool dirty = true;
    return updateImageNode(*this, node, picture, dirty);
}

}  // namespace oxlen

#include "moc_scene_warmup_picture.cpp"
