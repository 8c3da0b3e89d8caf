#pragma once

// A tiny picture drawn the way the shell's drawn items draw theirs (a texture of its own, scaled
// smoothly, not a power of two in size): with an alpha channel, as the artwork and the soft
// shapes have, or opaque, as the splash is. Part of the warm-up of the boot screen.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace oxlen {

class SceneWarmupPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool alpha MEMBER alpha_ NOTIFY lookChanged)
public:
    explicit SceneWarmupPicture(QQuickItem* parent = nullptr);

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;

private:
    bool alpha_ = false;
};

}  // namespace oxlen
