#pragma once

// One preview session of the live screen: a muted player of one stream with its video view.

#include "core/models/media.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace oxlen {

class EnginePlayer;

class TvPreviewSession {
public:
    virtual ~TvPreviewSession() = default;
    // Starts playing once the video view is ready; fails when it is not in time or the engine fails.
    virtual QFuture<void> open(const QString& url, const MediaHeaders& headers) = 0;
    virtual QFuture<void> setMuted(bool muted) = 0;
    // Once; later calls give the same completion.
    virtual QFuture<void> dispose() = 0;
    // The video view (a Qt Quick item), or null.
    virtual QObject* videoView() const = 0;
    // Only an engine session can give its engine to the player, and only while it plays.
    virtual bool canHandOver() const { return false; }
    virtual EnginePlayer* enginePlayer() const { return nullptr; }
};

using TvPreviewSessionFactory = std::function<std::shared_ptr<TvPreviewSession>()>;

}  // namespace oxlen
