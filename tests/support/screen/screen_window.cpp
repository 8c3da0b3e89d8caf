/*
 * Drives a Qt Quick window for tests: fills it with an item, waits for frames, sends keys and cuts
 * pictures out of what was rendered. load() and loadText() create QML objects with the window's
 * engine and hand them to adopt(), which takes ownership, while put() leaves it with the caller.
 * Swapped frames are counted through a queued connection, so show() and waitForFrames() see
 * progress only as the window's thread processes events. The free functions search the visual tree
 * and map item coordinates to picture pixels.
 */
#include "support/screen/screen_window.h"

#include "support/futures.h"
#include "ui/qml_module.h"

#include <QDir>
#include <QQmlComponent>
#include <QTest>

#include <cstdio>

namespace oxlen::test {

ScreenWindow::ScreenWindow(QSize size)
    : window_(std::make_unique<QQuickWindow>()), engine_(std::make_unique<QQmlEngine>()) {
    // Done before anything is loaded, so that imports of the app's module resolve in both load()
    // and loadText().
    addQmlModuleImportPath(*engine_);
    window_->resize(size);
    window_->setColor(Qt::black);
    // Emitted on the render thread.
    QObject::connect(
        window_.get(), &QQuickWindow::frameSwapped, window_.get(), [swapped = swapped_] { ++*swapped; },
        Qt::QueuedConnection);
}

ScreenWindow::~ScreenWindow() {
    // The pointer reads null if the item is already gone, and the delete then does nothing. An
    // item given to put() is left to its owner.
    if (ownsContent_) delete content_.data();
    engine_.reset();
    window_.reset();
}

QQuickItem* ScreenWindow::adopt(QObject* made) {
    auto* item = qobject_cast<QQuickItem*>(made);
    // Catches both a failed creation (null) and an object that is not visual, such as a QtObject.
    // The content before stays in place, and messages from the QML engine are kept in preference
    // to the general one.
    if (!item) {
        delete made;
        if (errors_.isEmpty()) errors_ = QStringLiteral("the QML made no item");
        return nullptr;
    }
    if (ownsContent_) delete content_.data();
    content_ = item;
    ownsContent_ = true;
    // This sets only the visual parent, which does not own the item; ownsContent_ records who
    // deletes it.
    item->setParentItem(window_->contentItem());
    item->setSize(window_->size());
    // With the item as context, the connection ends when the item is deleted, so replaced content
    // is no longer resized.
    QObject::connect(window_->contentItem(), &QQuickItem::widthChanged, item,
                     [item, root = window_->contentItem()] { item->setWidth(root->width()); });
    QObject::connect(window_->contentItem(), &QQuickItem::heightChanged, item,
                     [item, root = window_->contentItem()] { item->setHeight(root->height()); });
    // Gives the item focus within the window; keys reach it once the window itself is active.
    item->forceActiveFocus();
    return item;
}

namespace {
QString errorsOf(const QQmlComponent& component) {
    QStringList out;
    for (const QQmlError& error : component.errors()) out << error.toString();
    return out.join(QLatin1Char('\n'));
}
}  // namespace

QQuickItem* ScreenWindow::load(const QString& typeName, const QVariantMap& properties) {
    QQmlComponent component(engine_.get(), qmlFileUrl(typeName));
    // The properties are set before creation completes, so required ones are satisfied and
    // Component.onCompleted already sees them.
    QObject* made = component.createWithInitialProperties(properties);
    // Read after creation to include errors from that step too; a successful load clears the old
    // text.
    errors_ = errorsOf(component);
    return adopt(made);
}

QQuickItem* ScreenWindow::loadText(const QByteArray& qml, const QVariantMap& properties) {
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl());
    // Text that does not compile creates nothing; adopt() then returns null and the compile errors
    // stay in errors_.
    QObject* made = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    errors_ = errorsOf(component);
    return adopt(made);
}

void ScreenWindow::put(QQuickItem* item) {
    if (ownsContent_) delete content_.data();
    ownsContent_ = false;
    content_ = item;
    item->setParentItem(window_->contentItem());
    // Without a size of its own it fills the window.
    if (item->width() > 0 && item->height() > 0) return;
    // An item with just one side set also gets here: 300 by 0 becomes the full window size and
    // follows it from then on.
    item->setSize(window_->size());
    QQuickItem* root = window_->contentItem();
    QObject::connect(root, &QQuickItem::widthChanged, item, [item, root] { item->setWidth(root->width()); });
    QObject::connect(root, &QQuickItem::heightChanged, item, [item, root] { item->setHeight(root->height()); });
}

::testing::AssertionResult ScreenWindow::show() {
    // Taken before showing, so a frame swapped earlier cannot pass for the new one.
    const int before = *swapped_;
    window_->show();
    if (!waitUntil([&] { return window_->isExposed() && *swapped_ > before; }, std::chrono::seconds(20))) {
        return ::testing::AssertionFailure() << "the window showed no frame";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScreenWindow::activate() {
    window_->raise();
    window_->requestActivate();
    // isActive() can also hold while a related window, such as a transient one, has the focus, so
    // the focus window is compared as well.
    if (!waitUntil([&] { return window_->isActive() && QGuiApplication::focusWindow() == window_.get(); })) {
        return ::testing::AssertionFailure() << "the window did not become active";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScreenWindow::waitForFrames(int count) {
    // With 7 frames swapped and a count of 2, the wait ends at 9.
    const int target = *swapped_ + count;
    window_->update();
    if (!waitUntil(
            [&] {
                // A scene without changes renders no further frames by itself, so each check asks
                // for another until the target is reached.
                if (*swapped_ < target) window_->update();
                return *swapped_ >= target;
            },
            std::chrono::seconds(20))) {
        return ::testing::AssertionFailure() << "no new frame";
    }
    return ::testing::AssertionSuccess();
}

void ScreenWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_.get(), key, modifiers);
}

QImage ScreenWindow::grab() {
    return window_->grabWindow();
}

QString ScreenWindow::screenshot(const QString& name, const QImage& image) {
    QDir().mkpath(QStringLiteral(OXLEN_SCREENSHOT_DIR));
    const QString path = QStringLiteral(OXLEN_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    // An empty path tells the caller that the picture could not be written.
    if (!image.save(path)) return {};
    std::printf("screenshot: %s\n", qPrintable(path));
    return path;
}

// Depth first, each item before its children, so the first match is the one findItem() and
// findItemOfType() return. A null root gives an empty list, and null from those two.
QList<QQuickItem*> findItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
    QList<QQuickItem*> out;
    if (!root) return out;
    if (match(root)) out << root;
    for (QQuickItem* child : root->childItems()) out << findItems(child, match);
    return out;
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
    const QList<QQuickItem*> found =
        findItems(root, [&](QQuickItem* item) { return item->objectName() == objectName; });
    return found.isEmpty() ? nullptr : found.first();
}

QQuickItem* findItemOfType(QQuickItem* root, const char* typeName) {
    const QList<QQuickItem*> found = findItems(root, [&](QQuickItem* item) {
        // Base classes count as well: "QQuickItem" matches every item, so it returns the root
        // itself.
        for (const QMetaObject* meta = item->metaObject(); meta; meta = meta->superClass()) {
            // QML types' meta-objects are named "<Type>_QMLTYPE_<n>".
            const QByteArray name = meta->className();
            // "QQuickText" matches exactly, "AppRoot" matches "AppRoot_QMLTYPE_12", and
            // "TileArtwork" matches "oxlen::TileArtwork". The full "_QMLTYPE_" part keeps "App"
            // from matching "AppRoot_QMLTYPE_12".
            if (name == typeName || name.startsWith(QByteArray(typeName) + "_QMLTYPE_") ||
                name.endsWith(QByteArray("::") + typeName)) {
                return true;
            }
        }
        return false;
    });
    return found.isEmpty() ? nullptr : found.first();
}

QImage itemImage(const QImage& frame, const QQuickItem* item) {
    const qreal ratio = frame.devicePixelRatio();
    // Scene coordinates are logical and the frame is in device pixels: at ratio 2, an item of 100
    // by 50 at (10, 20) is cut as 200 by 100 at (20, 40).
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect pixels(int(scene.x() * ratio), int(scene.y() * ratio), int(scene.width() * ratio),
                       int(scene.height() * ratio));
    return frame.copy(pixels);
}

QRgb pixelAt(const QImage& frame, const QQuickItem* item, QPointF point) {
    const qreal ratio = frame.devicePixelRatio();
    const QPointF scene = item->mapToScene(point);
    // Fractions are cut off: at ratio 1.5, scene point (10.5, 4) reads pixel (15, 6). The point
    // must fall inside the frame, as QImage::pixel() gives no meaningful colour outside it.
    return frame.pixel(int(scene.x() * ratio), int(scene.y() * ratio));
}

}  // namespace oxlen::test
