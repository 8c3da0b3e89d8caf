#pragma once

// What the live tab reaches beyond the controller's narrow services: the player that opens a
// channel, and the programme guide with its change notifications.

#include "core/models/media.h"
#include "features/tv/live_player_handover.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace oxlen {

class ChangeNotifier;
class TvGuide;

// A past programme of a live channel to play from its start.
struct LiveCatchupWindow {
    QDateTime start;
    QDateTime end;
    QDateTime now;
    QString title;
};

struct LivePlayRequest {
    MediaItemPtr item;
    bool fullScreen = false;
    std::optional<LiveCatchupWindow> catchup;
    // The record the player writes the channel it showed last into, with the preview's engine.
    std::shared_ptr<LiveTvReturn> liveReturn;
    // The channels the player switches through; none: the channel's group.
    std::optional<MediaList> channelList;
};

class LivePlayerLauncher {
public:
    virtual ~LivePlayerLauncher() = default;
    // Completes when the player has closed, or at once when it did not open.
    virtual QFuture<void> play(const LivePlayRequest& request) = 0;
};

// The guide in use and what tells that it received data; both may be null (no guide).
struct LiveGuideLink {
    TvGuide* guide = nullptr;
    ChangeNotifier* changes = nullptr;
    bool operator==(const LiveGuideLink&) const = default;
};

}  // namespace oxlen
