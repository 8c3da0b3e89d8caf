/*
 * Steers Qt towards the X11 platform before the application object exists, and talks to the X
 * server through xcb once it does. The choice travels in QT_QPA_PLATFORM: preferX11OnWayland may
 * write it and displayAvailable reads it, so a call to the first belongs before the second. The
 * window functions borrow the running application's connection and return early without one.
 */
#include "host/platform/display.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace oxlen::host {

namespace {

bool platformIsX11() {
    // Unset or empty counts as X11. The prefix test also accepts a value with options or fallbacks
    // after the name, such as "xcb;wayland".
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith("xcb");
}

xcb_connection_t* x11Connection() {
    // Null before the application object exists, and on a platform other than X11. The connection
    // belongs to Qt, so callers must not disconnect it.
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create an unknown name, so XCB_ATOM_NONE here means that the request
    // failed. The reply is malloc'd, hence free as its deleter.
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

void preferX11OnWayland() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (wayland) qputenv("QT_QPA_PLATFORM", "xcb");
}

bool displayAvailable(QString* reason) {
    if (!platformIsX11()) return true;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect reports failure through the connection's error state, not a null pointer. A
    // failed connection still has to be disconnected to release its memory.
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    if (!ok && reason) {
        const QString display = qEnvironmentVariable("DISPLAY");
        *reason = display.isEmpty() ? QStringLiteral("no display is set (DISPLAY is empty)")
                                    : QStringLiteral("the display \"%1\" cannot be opened").arg(display);
    }
    return ok;
}

void setX11ThemeVariant(QWindow* window, bool dark) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window) return;
    const xcb_atom_t property = atom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), property, utf8, 8,
                        uint32_t(value.size()), value.constData());
    // xcb buffers requests; without the flush the change could sit unsent until something else
    // writes to the connection.
    xcb_flush(connection);
}

QByteArray x11WindowProperty(QWindow* window, const char* name) {
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window) return {};
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE) return {};
    // The 1024 counts 32-bit units, so at most 4096 bytes come back and a longer value is cut
    // there.
    const auto cookie =
        xcb_get_property(connection, 0, xcb_window_t(window->winId()), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    // A property that is not set still yields a reply, with format 0, so this test covers that
    // case too.
    if (!reply || reply->format != 8) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

}  // namespace oxlen::host
