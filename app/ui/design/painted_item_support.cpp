/*
 * Keeps one image node in step with an item's image and box, uploading a texture only when needed,
 * and puts off a function until a frame is out or the event loop turns.
 */
#include "ui/design/painted_item_support.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>

namespace oxlen {

QSGNode* updateImageNode(QQuickItem& item, QSGNode* old, const QImage& image, bool& dirty) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (image.isNull() || !item.window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = item.window()->createImageNode();
        // The node deletes its texture when it gets another or goes, so neither path leaks one.
        node->setOwnsTexture(true);
        // A new node has no texture yet, so one is made even if the image didn't change.
        dirty = true;
    }
    if (dirty) {
        node->setTexture(item.window()->createTextureFromImage(image));
        dirty = false;
    }
    node->setFiltering(QSGTexture::Linear);
    // Set on every call, so a resize needs no new texture.
    node->setRect(item.boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), image.size()));
    return node;
}

void afterNextFrame(QQuickItem& item, std::function<void()> fn) {
    if (QQuickWindow* w = item.window(); w && w->isVisible()) {
        // Queued because the signal may come from the render thread.
        QObject::connect(w, &QQuickWindow::frameSwapped, &item, std::move(fn),
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        // An idle window draws nothing, so the frame has to be asked for.
        w->update();
        return;
    }
    // Not on screen: no frame comes, so the next turn of the loop stands for it.
    QMetaObject::invokeMethod(&item, std::move(fn), Qt::QueuedConnection);
}

}  // namespace oxlen
