#include "features/shell/app_root_view.h"

#include "core/services/playback/desktop_window.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace oxlen {

namespace {
constexpr QRgb background = 0xFF05070C;
constexpr QRgb mutedText = 0xFF8A93A6;
}  // namespace

AppRootView::AppRootView(Messenger* messenger, QWidget* parent) : QWidget(parent), messenger_(messenger) {
    setObjectName(QStringLiteral("app-root"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(background));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(mutedText));
    setPalette(palette);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* title = new QLabel(QStringLiteral("Oxlen"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.5);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();

    // F11 toggles full screen, as the desktop shell's key will.
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreen->setContext(Qt::WindowShortcut);
    connect(fullScreen, &QShortcut::activated, this, [this] { DesktopWindow(messenger_).toggleFullScreen(); });
}

}  // namespace oxlen
