#pragma once

// One real Qt Quick window for a screen test: its own QML engine that finds the app's module, the
// content made from a module type or a QML text, shown on the private display, activated before
// keys are sent, read back as a picture (saved under build/screenshots/) and searched through its
// visual tree (view delegates included).

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace oxlen::test {

class ScreenWindow {
public:
    explicit ScreenWindow(QSize size = QSize(800, 600));
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;
    // The content goes first, then the engine that made it, then the window.
    ~ScreenWindow();

    QQmlEngine& engine() { return *engine_; }
    QQuickWindow& window() { return *window_; }
    QQuickItem* content() const { return content_; }

    // A module type ("AppRoot") made with these initial properties as the window's content, filling
    // it (it replaces the content before). Null on failure, with the reasons in errors().
    QQuickItem* load(const QString& typeName, const QVariantMap& properties = {});
    // The same from QML text; the text may `import Oxlen`.
    QQuickItem* loadText(const QByteArray& qml, const QVariantMap& properties = {});
    // An item made in C++ put into the window, filling it; the caller keeps it.
    void put(QQuickItem* item);
    const QString& errors() const { return errors_; }

    // Shows the window and waits until a frame of it has been swapped.
    ::testing::AssertionResult show();
    // Makes it the active window (keys reach its focused item) and waits until it is.
    ::testing::AssertionResult activate();
    // Waits until `count` more frames have been swapped (each a new rendering of the scene).
    ::testing::AssertionResult waitForFrames(int count = 1);
    int framesSwapped() const { return *swapped_; }

    // A key pressed and released in the window (activate() first).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // The window's picture as rendered now.
    QImage grab();
    // `image` saved as build/screenshots/<name>.png; its path (printed too).
    static QString screenshot(const QString& name, const QImage& image);
    QString screenshot(const QString& name) { return screenshot(name, grab()); }

private:
    QQuickItem* adopt(QObject* made);

    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickItem> content_;
    bool ownsContent_ = false;
    std::shared_ptr<int> swapped_ = std::make_shared<int>(0);
    QString errors_;
};

// The items under `root` (itself included) that match, in the visual tree's order.
QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& match);
// The first item under `root` with that object name, or null.
QQuickItem* findItem(QQuickItem* root, const QString& objectName);
// The first item under `root` of that C++ or QML type name (e.g. "QQuickText", "AppRoot"), or null.
QQuickItem* findItemOfType(QQuickItem* root, const char* typeName);

// The part of a window's picture that `item` covers.
QImage itemImage(const QImage& frame, const QQuickItem* item);
// The pixel of a window's picture at a point in `item`'s coordinates.
QRgb pixelAt(const QImage& frame, const QQuickItem* item, QPointF point);

}  // namespace oxlen::test
