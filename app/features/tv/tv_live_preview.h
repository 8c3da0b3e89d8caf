#pragma once

// The muted live preview of the live screen: plays the selected channel in a session of its own,
// 800 ms after the selection settles, one session at a time, and hands its running engine to the
// player and takes it back. Every show, stop, hand-over and take-back raises the generation, so a
// delayed or awaited step for an older one does nothing. UI thread only.

#include "core/models/media.h"
#include "core/util/timers.h"
#include "features/tv/live_player_handover.h"
#include "features/tv/tv_preview_session.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class TvLivePreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live screen")
    // The running session's video view and channel; the preview box shows the view only for its channel.
    Q_PROPERTY(QObject* video READ video NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionItemId READ sessionItemId NOTIFY sessionChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
public:
    using UrlResolver = std::function<QFuture<QString>(const MediaItemPtr& item)>;
    static constexpr int kStartDelayMs = 800;
    static constexpr int kDisposalWaitMs = 1000;

    TvLivePreview(UrlResolver resolveUrl, TvPreviewSessionFactory createSession, Timers& timers,
                  QObject* parent = nullptr);
    ~TvLivePreview() override;

    // Shows the item under `key` after the start delay; the key asked for already does nothing.
    void show(const MediaItemPtr& item, const QString& key);
    void stop();
    // stop, then at most 1 s for the disposals still running.
    QFuture<void> stopAndWait();
    // The running engine for the player, or none (not ready, another key, paused or ended).
    std::shared_ptr<LivePlayerHandover> handOver(const QString& key);
    // After the player closed: show `item` under `key`; the handed engine comes back when it still
    // plays that channel, else it goes and the item starts without the delay.
    void takeBack(const MediaItemPtr& item, const QString& key);
    void setMuted(bool muted);
    bool muted() const { return muted_; }
    // Ends the preview; a handed engine goes when the player gives it back.
    void dispose();

    QObject* video() const;
    QString sessionItemId() const { return sessionItemId_.value_or(QString()); }
    const std::shared_ptr<TvPreviewSession>& session() const { return session_; }
    bool ready() const { return ready_; }
    bool isDisposed() const { return disposed_; }
    std::optional<QString> requestedKey() const { return requestedKey_; }
    bool handOffPending() const { return handOff_ != nullptr; }
    int pendingDisposals() const { return int(pendingDisposals_.size()); }

Q_SIGNALS:
    // A session was made, released, handed over or taken back.
    void sessionChanged();
    void mutedChanged();

private:
    struct HandOff;

    void start(const MediaItemPtr& item, quint64 generation);
    void openSession(const std::shared_ptr<TvPreviewSession>& session, const MediaItemPtr& item, const QString& url,
                     quint64 generation);
    void release();
    void disposeSession(const std::shared_ptr<TvPreviewSession>& session);
    void settle(const std::shared_ptr<HandOff>& handOff);
    void restart(const MediaItemPtr& item, quint64 generation);
    QFuture<void> waitForDisposals();
    void notify();
    static void settleLater(const std::shared_ptr<HandOff>& handOff);

    UrlResolver resolveUrl_;
    TvPreviewSessionFactory createSession_;
    Timers& timers_;
    quint64 generation_ = 0;
    std::unique_ptr<OneShotTimer> startTimer_;
    std::optional<QString> requestedKey_;
    std::shared_ptr<TvPreviewSession> session_;
    std::optional<QString> sessionItemId_;
    bool disposed_ = false;
    bool muted_ = true;
    bool ready_ = false;
    std::shared_ptr<HandOff> handOff_;
    QHash<quint64, QFuture<void>> pendingDisposals_;
    quint64 disposalSerial_ = 0;
};

}  // namespace oxlen
