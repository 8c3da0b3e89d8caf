#pragma once

// libmpv, opened at the first engine rather than with the program: it pulls in some 190 libraries
// (decoders, filters, drivers) that a start without a player never needs. The program is built
// against libmpv's headers and calls only through these pointers; nothing links libmpv itself.

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <QString>

namespace oxlen {

// Every libmpv function the engine calls.
#define OXLEN_MPV_FUNCTIONS(X)            \
    X(client_api_version)                 \
    X(create)                             \
    X(initialize)                         \
    X(terminate_destroy)                  \
    X(error_string)                       \
    X(set_wakeup_callback)                \
    X(set_option_string)                  \
    X(set_property_async)                 \
    X(get_property_async)                 \
    X(command_async)                      \
    X(command_node_async)                 \
    X(observe_property)                   \
    X(hook_add)                           \
    X(hook_continue)                      \
    X(request_log_messages)               \
    X(wait_event)                         \
    X(render_context_create)              \
    X(render_context_set_update_callback) \
    X(render_context_update)              \
    X(render_context_render)              \
    X(render_context_report_swap)         \
    X(render_context_free)

struct MpvLibrary {
#define OXLEN_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    OXLEN_MPV_FUNCTIONS(OXLEN_MPV_POINTER)
#undef OXLEN_MPV_POINTER

    // The library with every function resolved, opened on the first call (from any thread) and
    // never closed; null when it cannot be opened, lacks a function or has another major version
    // of the client interface than the headers (`error` then says which).
    static const MpvLibrary* open(QString* error = nullptr);
};

}  // namespace oxlen
