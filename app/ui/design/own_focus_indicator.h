#pragma once

// Placed above controls that draw their own focus state: the focus ring skips everything inside.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace oxlen {

class OwnFocusIndicator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    using QQuickItem::QQuickItem;
};

}  // namespace oxlen
