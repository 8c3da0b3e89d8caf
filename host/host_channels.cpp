/*
 * Answers the calls of two channels: one reads and changes the window's modes, the other holds a
 * power request. The window handler keeps no state of its own and replies within the call. The
 * keep-awake side may have to wait for the system, so it collects the replies of waiting "begin"
 * calls and sends them together from the request's callback.
 */
#include "host/host_channels.h"

namespace oxlen::host {

// The handler keeps a reference to the window, so the window must outlive it.
HostMessenger::Handler windowChannelHandler(WindowModes& window) {
    return [&window](const QString& method, const QVariant&, const HostMessenger::Respond& respond) {
        if (method == QLatin1String("toggleFullScreen")) {
            // The mini window is left first; full screen is read after that, so the toggle starts
            // from the state this leaves.
            window.SetMiniWindow(false);
            window.SetFullScreen(!window.fullScreen());
            respond(MethodReply::success());
        } else if (method == QLatin1String("exitFullScreen")) {
            if (window.fullScreen()) window.SetFullScreen(false);
            respond(MethodReply::success());
        } else if (method == QLatin1String("isFullScreen")) {
            respond(MethodReply::success(window.fullScreen()));
        } else if (method == QLatin1String("enterMiniWindow")) {
            window.SetMiniWindow(true);
            respond(MethodReply::success());
        } else if (method == QLatin1String("exitMiniWindow")) {
            window.SetMiniWindow(false);
            respond(MethodReply::success());
        } else if (method == QLatin1String("isMiniWindow")) {
            respond(MethodReply::success(window.miniWindow()));
        } else if (method == QLatin1String("startWindowDrag")) {
            // The reply goes first; the move starts on a later turn of the event loop.
            respond(MethodReply::success());
            // Outside the mini window the call still succeeds but moves nothing.
            if (window.miniWindow()) window.startWindowDrag();
        } else {
            respond(MethodReply::notImplemented());
        }
    };
}

KeepAwakeChannel::KeepAwakeChannel(Factory factory) : factory_(std::move(factory)) {}

// The callback tests whether alive_ has expired. As the last member it is destroyed first, so a
// callback that comes while request_ is destroyed, or later, touches nothing here.
KeepAwakeChannel::~KeepAwakeChannel() {
    *alive_ = false;
    release();
}

HostMessenger::Handler KeepAwakeChannel::handler() {
    return [this](const QString& method, const QVariant&, const HostMessenger::Respond& respond) {
        if (method == QLatin1String("begin")) {
            begin(respond);
        } else if (method == QLatin1String("end")) {
            end(respond);
        } else {
            respond(MethodReply::notImplemented());
        }
    };
}

void KeepAwakeChannel::begin(HostMessenger::Respond respond) {
    if (held_) {
        respond(MethodReply::success());
        return;
    }
    waiting_.push_back(std::move(respond));
    // A new "begin" takes back an "end" that came while the system was still deciding: begin, end,
    // begin leaves the request held.
    clearWhenSet_ = false;
    if (setting_) return;
    if (!request_ && factory_) request_ = factory_();
    if (!request_) {
        // The list is moved out before answering, because an answer may call "begin" again and add
        // to waiting_ during the loop.
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& answer : waiting) answer(MethodReply::error(QStringLiteral("unavailable")));
        return;
    }
    // Set before the call, since the callback may run at once and resets it.
    setting_ = true;
    std::weak_ptr<bool> alive = alive_;
    request_->set(QString::fromLatin1(keepAwakeReason), [this, alive](bool ok) {
        if (alive.expired()) return;
        setting_ = false;
        held_ = ok;
        // An "end" or a release came in the meantime, so the request is cleared at once; the
        // waiting "begin" calls still get success.
        if (ok && clearWhenSet_) {
            request_->clear();
            held_ = false;
        }
        clearWhenSet_ = false;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& answer : waiting) {
            answer(ok ? MethodReply::success() : MethodReply::error(QStringLiteral("unavailable")));
        }
    });
}

void KeepAwakeChannel::end(HostMessenger::Respond respond) {
    if (held_) {
        request_->clear();
        held_ = false;
    } else if (setting_) {
        // Nothing is held yet, so the clearing is left to the callback.
        clearWhenSet_ = true;
    }
    respond(MethodReply::success());
}

void KeepAwakeChannel::release() {
    if (held_ && request_) request_->clear();
    held_ = false;
    // While an answer is outstanding the request must stay, because the callback still calls clear
    // on it.
    clearWhenSet_ = setting_;
    if (!setting_) request_.reset();
}

}  // namespace oxlen::host
