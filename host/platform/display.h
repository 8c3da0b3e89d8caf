#pragma once

#include <QString>

class QWindow;

namespace oxlen::host {

// On a Wayland session asks for the X11 platform (XWayland) unless QT_QPA_PLATFORM is set: a
// Wayland client can neither place its window nor keep it on top. Before the application object.
void preferX11OnWayland();

// Whether the display the toolkit will use can be opened; checked before the application object,
// whose failure would abort the process. Platforms other than X11 are taken as they come.
bool displayAvailable(QString* reason);

// X11 only (nothing elsewhere): the title bar variant the window manager draws, "dark" or "light".
void setX11ThemeVariant(QWindow* window, bool dark);
// X11 only: the window's text of an 8-bit property (empty when there is none), for tests.
QByteArray x11WindowProperty(QWindow* window, const char* name);

}  // namespace oxlen::host
