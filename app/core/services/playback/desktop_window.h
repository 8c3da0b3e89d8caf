#pragma once

#include "core/platform/method_channel.h"

#include <QFuture>

namespace oxlen {

inline constexpr char windowChannelName[] = "oxlen/window";

// The application's side of the host's window channel. It never fails: a command whose call goes
// wrong has no effect, a query that goes wrong answers false, so callers behave as in a plain window
// when no host answers. Any number of instances may exist; they all reach the same host handler.
class DesktopWindow {
public:
    explicit DesktopWindow(Messenger* messenger);

    // Complete once the host has replied (its change to the window is made by then).
    QFuture<void> toggleFullScreen() const;
    QFuture<void> exitFullScreen() const;
    QFuture<void> enterMiniWindow() const;
    QFuture<void> exitMiniWindow() const;
    // Completes at the host's reply, before the user has finished dragging.
    QFuture<void> startWindowDrag() const;

    QFuture<bool> isFullScreen() const;
    QFuture<bool> isMiniWindow() const;

private:
    QFuture<void> command(const QString& method) const;
    QFuture<bool> query(const QString& method) const;

    MethodChannel channel_;
};

}  // namespace oxlen
