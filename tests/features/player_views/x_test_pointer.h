#pragma once

// The private display's real pointer, driven through the X server's XTEST extension: the server
// makes the motion and button events as if a mouse did, so the window manager's own grabs (a
// window move) see them as well as the program. Sent on the application's own X connection.

#include <QGuiApplication>
#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace oxlen::player_test {

class XTestPointer {
public:
    XTestPointer() {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
        if (!connection_) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &extension_);
        available_ = extension && extension->present;
    }

    bool available() const { return available_; }

    void moveTo(QPoint global) { fake(kMotion, 0, global); }
    void press() { fake(kPress, 1, {}); }
    void release() { fake(kRelease, 1, {}); }

    // Where the X server says the window's client area is, on the root window.
    QPoint windowPosition(xcb_window_t window) const {
        if (!connection_) return {};
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        if (!reply) return {};
        const QPoint at(reply->dst_x, reply->dst_y);
        std::free(reply);
        return at;
    }

private:
    static constexpr uint8_t kPress = 4;
    static constexpr uint8_t kRelease = 5;
    static constexpr uint8_t kMotion = 6;
    static constexpr uint8_t kFakeInput = 2;

    // The extension's FakeInput request (type, button, delay, root, absolute position).
    struct FakeInput {
        uint8_t majorOpcode;
        uint8_t minorOpcode;
        uint16_t length;
        uint8_t type;
        uint8_t detail;
        uint8_t pad0[2];
        uint32_t time;
        xcb_window_t root;
        uint8_t pad1[8];
        int16_t rootX;
        int16_t rootY;
        uint8_t pad2[7];
        uint8_t deviceid;
    };
    static_assert(sizeof(FakeInput) == 36);

    void fake(uint8_t type, uint8_t detail, QPoint at) {
        if (!available_) return;
        FakeInput request;
        std::memset(&request, 0, sizeof(request));
        request.type = type;
        request.detail = detail;
        request.root = type == kMotion ? root_ : XCB_NONE;
        request.rootX = static_cast<int16_t>(at.x());
        request.rootY = static_cast<int16_t>(at.y());
        iovec parts[4];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        const xcb_protocol_request_t protocol{2, &extension_, kFakeInput, 1};
        const xcb_void_cookie_t cookie{xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) std::free(error);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    bool available_ = false;
    xcb_extension_t extension_{"XTEST", 0};
};

}  // namespace oxlen::player_test
