#pragma once

// What the project's own drawn items share: the node of one image over the item's box, and work
// put off until the window's next frame is out.

#include <QImage>

#include <functional>

class QQuickItem;
class QSGNode;

namespace oxlen {

// The node for `image` over `item`'s box: made on first use, given a new texture when `dirty`
// (then cleared), deleted when the image is null. Render thread, from updatePaintNode.
QSGNode* updateImageNode(QQuickItem& item, QSGNode* old, const QImage& image, bool& dirty);

// Runs `fn` on `item`'s thread once the window's next frame is swapped (asking for one), or at the
// next turn of the event loop when the item is not on a shown window. Nothing once the item goes.
void afterNextFrame(QQuickItem& item, std::function<void()> fn);

}  // namespace oxlen
