#pragma once

// The application's side of the host's keep-awake channel: while downloads transfer, the host
// holds a power request so that the computer does not go to sleep.

#include "core/platform/method_channel.h"

#include <QFuture>

#include <optional>

namespace oxlen {

inline constexpr char downloadSleepChannelName[] = "oxlen/download_sleep";

class DesktopDownloadKeepAlive {
public:
    explicit DesktopDownloadKeepAlive(Messenger* messenger);
    virtual ~DesktopDownloadKeepAlive() = default;

    // Fails with ChannelError when the host answers an error ("unavailable") or nothing answers.
    virtual QFuture<void> begin();
    // Completes at the host's reply; fails like begin.
    virtual QFuture<void> end();
    // The overall percentage of the running downloads (none when unknown); this host shows none.
    virtual void update(std::optional<int> percent) { Q_UNUSED(percent); }

private:
    QFuture<void> invoke(const QString& method);

    MethodChannel channel_;
};

}  // namespace oxlen
