#pragma once

#include "core/platform/messenger.h"

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

#include <memory>

class QQmlEngine;

namespace oxlen {

class AppController;
class AutoRefreshScheduler;
class CrashReporting;

// The root item of the application: the dark frame the screens will fill (AppRoot.qml, made by the
// QML engine it owns). It holds the one controller of the run and starts it once its window's
// first frame has been drawn.
class AppRootView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's entry")
public:
    explicit AppRootView(Messenger* messenger, QQuickItem* parent = nullptr);
    ~AppRootView() override;

    AppController& controller() { return *controller_; }
    // The QML content, or null when it could not be made.
    QQuickItem* content() const { return content_; }

    Q_INVOKABLE void toggleFullScreen();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void firstFrameSwapped();

    Messenger* messenger_;
    std::unique_ptr<CrashReporting> crashReporting_;
    std::unique_ptr<AutoRefreshScheduler> scheduler_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickItem* content_ = nullptr;
    QMetaObject::Connection frameSwapped_;
    bool firstFrameDrawn_ = false;
};

}  // namespace oxlen
