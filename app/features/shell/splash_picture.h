#pragma once

// The boot screen's splash picture, drawn from the module's SVG on a worker. The application's
// entry starts drawing it before the window's first frame (drawAhead), so that the boot screen
// finds it drawn instead of drawing it after its QML is made. QML shows it through the singleton:
// `source` is an image provider's address, installed in an engine at the singleton's first use
// there. The picture is opaque wherever its SVG is (its background fills it), so it is handed on
// as an opaque image and drawn without blending.

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

class QJSEngine;
class QQmlEngine;

namespace oxlen {

class SplashPicture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl source READ source CONSTANT)
    // The size the picture is drawn at (16:9; the boot screen scales it to cover the window).
    Q_PROPERTY(QSize size READ size CONSTANT)
public:
    static constexpr QSize kSize{1920, 1080};

    static SplashPicture* create(QQmlEngine* engine, QJSEngine*);

    QUrl source() const;
    QSize size() const { return kSize; }

    // Starts drawing the picture at kSize on a worker; nothing when a drawing waits already. UI thread.
    static void drawAhead();
    // The picture at `size`: the one drawn ahead (waited for) when it was drawn at that size, then
    // forgotten (its holder keeps it); otherwise drawn now. Null when the SVG cannot be read. Any
    // thread.
    static QImage take(QSize size);
    // The SVG drawn at `size`.
    static QImage draw(QSize size);

private:
    SplashPicture() = default;
};

}  // namespace oxlen
