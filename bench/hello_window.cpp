// oxlen-hello-window: the reference for the host program's cold start: a bare Qt Quick window
// (OpenGL, as the program's) titled "hello", 1280 by 800, with one rectangle in the host's
// background filling it, and nothing else (no QML engine).
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGSimpleRectNode>

namespace {

class Rectangle : public QQuickItem {
public:
    Rectangle() { setFlag(ItemHasContents); }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
        auto* node = old ? static_cast<QSGSimpleRectNode*>(old) : new QSGSimpleRectNode;
        node->setRect(boundingRect());
        node->setColor(QColor::fromRgba(0xFF05070C));
        return node;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickWindow window;
    window.setTitle(QStringLiteral("hello"));
    window.resize(1280, 800);
    Rectangle rectangle;
    rectangle.setParentItem(window.contentItem());
    rectangle.setSize(QSizeF(1280, 800));
    window.show();
    return app.exec();
}
