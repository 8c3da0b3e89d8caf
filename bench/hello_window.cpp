// oxlen-hello-window: the reference for the host program's cold start: a bare Qt Quick window
// (OpenGL, as the program's) titled "hello", 1280 by 800, with one rectangle in the host's
// background filling it, and nothing else (no QML engine). With OXLEN_FRAME_TRACE set it writes
// each frame it swaps to standard error as the program does ("oxlen-frame <monotonic ns> boot").
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGSimpleRectNode>

#include <cstdio>
#include <ctime>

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
    if (qEnvironmentVariableIsSet("OXLEN_FRAME_TRACE")) {
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::fprintf(stderr, "oxlen-frame %lld boot\n",
                             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            },
            Qt::DirectConnection);
    }
    window.show();
    return app.exec();
}
