#pragma once

// The engine-backed preview session: its own engine, created muted (volume 0), and its video item
// made here (or taken from the spare made while the preview before played), which the preview box
// (TvPreviewVideoHost) takes into the window. The item must be on screen within 10 s of the open.

#include "core/services/playback/engine_player.h"
#include "core/util/timers.h"
#include "features/tv/tv_preview_session.h"

#include <QQuickItem>

#include <memory>

namespace oxlen {

class EnginePreviewSpare;
class VideoItem;

class EnginePreviewSession final : public TvPreviewSession {
public:
    static constexpr int kSurfaceWaitMs = 10000;

    // With a spare, the session takes its engine and item when it has them, and once it plays has
    // the next made beside its own item.
    EnginePreviewSession(Timers& timers, EnginePlayer::EngineFactory factory = EnginePlayer::mpvEngineFactory(),
                         EngineCreation creation = {}, std::shared_ptr<EnginePreviewSpare> spare = nullptr);
    ~EnginePreviewSession() override;

    QFuture<void> open(const QString& url, const MediaHeaders& headers) override;
    QFuture<void> setMuted(bool muted) override;
    QFuture<void> dispose() override;
    QObject* videoView() const override;
    bool canHandOver() const override;
    EnginePlayer* enginePlayer() const override { return player_.get(); }

private:
    Timers& timers_;
    std::unique_ptr<EnginePlayer> player_;
    std::unique_ptr<VideoItem> video_;
    std::weak_ptr<EnginePreviewSpare> spare_;
    // No native surface video on this platform: the engine can always be handed over.
    bool handover_ = true;
    bool disposed_ = false;
    QFuture<void> disposal_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The preview's engine: muted, with the preview's properties.
std::unique_ptr<EnginePlayer> makePreviewPlayer(const EnginePlayer::EngineFactory& factory,
                                                const EngineCreation& creation);

// The factory the live screen's preview uses; its sessions share one spare, which goes with it.
TvPreviewSessionFactory enginePreviewSessionFactory(
    Timers& timers, EnginePlayer::EngineFactory factory = EnginePlayer::mpvEngineFactory(),
    EngineCreation creation = {});

}  // namespace oxlen
