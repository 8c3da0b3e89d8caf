#pragma once

// What passes between the live screen's preview and the player it opens: the preview's running
// engine with its video view, and the record that tells the screen which channel the player showed
// last. UI thread only.

#include "core/models/media.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <memory>

class QObject;

namespace oxlen {

class EnginePlayer;

class LivePlayerHandover {
public:
    // `player` and `video` stay valid until the result is given: the preview owns them.
    LivePlayerHandover(QString key, EnginePlayer* player, QObject* video);
    ~LivePlayerHandover();
    LivePlayerHandover(const LivePlayerHandover&) = delete;
    LivePlayerHandover& operator=(const LivePlayerHandover&) = delete;

    const QString& key() const { return key_; }
    EnginePlayer* player() const { return player_; }
    QObject* video() const { return video_; }
    bool adopted() const { return adopted_; }
    bool streamClaimed() const { return streamClaimed_; }
    bool finished() const { return result_.future().isFinished(); }

    // A player for item `id` takes the engine; once, and never after the result.
    bool adopt(const QString& id);
    // The adopting player's first attempt uses the open stream; true once.
    bool claimOpenStream();
    // Whether the engine comes back playing normally; the first result counts.
    void finish(bool stillPlaying);
    // After the player went (or never came): an engine no player took goes back as playing.
    void cancel();
    // Completes with the result; a hand-over dropped unfinished gives no result (cancelled).
    QFuture<bool> result() const { return result_.future(); }

private:
    QString key_;
    EnginePlayer* player_;
    QObject* video_;
    bool adopted_ = false;
    bool streamClaimed_ = false;
    QPromise<bool> result_;
};

// One open of the player from the live screen.
struct LiveTvReturn {
    bool fullScreen = false;
    std::shared_ptr<LivePlayerHandover> handover;
    // The channel the player showed last: every player started with this return writes its item.
    MediaItemPtr item;
};

}  // namespace oxlen
