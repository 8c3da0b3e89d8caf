// oxlen-hello-window: the reference for the host program's cold start: a widget application with one
// 1280 by 800 window titled "hello", filled with the host's background, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("hello"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF05070C));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
