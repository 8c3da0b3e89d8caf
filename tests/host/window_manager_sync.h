#pragma once

// Waits until the window manager has answered everything the program asked of it so far. The
// window manager handles requests in order: a question sent after them (a frame extents request for
// a window of our own, which it answers by setting a property) is answered after them, and its
// answer arrives after theirs. Where the program reacts to an answer with a new request, a further
// round is needed: the window manager is caught up once a whole round brings no news of a window
// (a configure, map, unmap or reparent notification, a change of state or frame). A QWindow's
// geometry() mirrors the program's last request at once, so it tells nothing of this by itself.

#include "support/futures.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace oxlen::host_test {

class WindowManagerSync : public QAbstractNativeEventFilter {
public:
    WindowManagerSync() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_) return;
        request_ = atom("_NET_REQUEST_FRAME_EXTENTS");
        extents_ = atom("_NET_FRAME_EXTENTS");
        state_ = atom("_NET_WM_STATE");
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        probe_ = xcb_generate_id(connection_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe_, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    WindowManagerSync(const WindowManagerSync&) = delete;
    WindowManagerSync& operator=(const WindowManagerSync&) = delete;
    ~WindowManagerSync() override {
        if (!connection_) return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(connection_, probe_);
        xcb_flush(connection_);
    }

    // True once the window manager has caught up (bounded; false without an X11 connection).
    bool caughtUp(std::chrono::milliseconds limit = oxlen::test::kWaitLimit) {
        if (!connection_) return false;
        QDeadlineTimer deadline(oxlen::test::scaled(limit));
        for (;;) {
            const int newsBefore = news_;
            const int asked = ++questions_;
            xcb_client_message_event_t message;
            std::memset(&message, 0, sizeof message);
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = probe_;
            message.type = request_;
            xcb_send_event(connection_, 0, root_,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
            xcb_flush(connection_);
            while (answers_ < asked) {
                if (deadline.hasExpired()) return false;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::usleep(200);
            }
            // What arrived with the answer reaches the windows on this turn.
            QCoreApplication::processEvents();
            if (news_ == newsBefore) return true;
        }
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (property->window == probe_) {
                    if (property->atom == extents_ && property->state == XCB_PROPERTY_NEW_VALUE) ++answers_;
                } else if (property->atom == extents_ || property->atom == state_) {
                    ++news_;
                }
                break;
            }
            case XCB_CONFIGURE_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_REPARENT_NOTIFY: ++news_; break;
            default: break;
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name) const {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t probe_ = 0;
    xcb_atom_t request_ = XCB_ATOM_NONE;
    xcb_atom_t extents_ = XCB_ATOM_NONE;
    xcb_atom_t state_ = XCB_ATOM_NONE;
    int questions_ = 0;
    int answers_ = 0;
    int news_ = 0;
};

}  // namespace oxlen::host_test
