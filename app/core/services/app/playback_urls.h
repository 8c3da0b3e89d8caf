#pragma once

// What the player opens for an item: the file of a download, or a stream address built at the
// moment of playing from the active profile, the secure store and, for portals, the portal itself.
// Also catch-up (timeshift) addresses in the server's time, the past programmes they can play, the
// stream forms that worked per source, the diagnosis of a failed playback, the ownership tokens
// that guard the player's watch-state writes and the count of open players. Nothing here keeps a
// credential: every resolution reads the secure store again. UI thread only.

#include "core/models/media.h"
#include "core/models/ownership_token.h"
#include "core/models/playlist.h"
#include "core/services/downloads/download_record.h"
#include "core/services/playback/playback_diagnoser.h"
#include "core/services/xtream/xtream_epg_listing.h"
#include "core/util/async.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppSession;
class AppState;
class CatalogIndex;
class CatalogStore;
class Clock;
class DownloadController;
class LocalStore;
class StalkerService;
class XtreamServerClock;
class XtreamService;

struct PlaybackUrlsParts {
    AppSession& session;
    AppState& state;
    LocalStore& store;
    CatalogIndex& catalog;
    XtreamService& xtream;
    DownloadController& downloads;
    const Clock& clock;
    // First-use members of the controller.
    std::function<StalkerService&()> stalker;
    std::function<XtreamServerClock&()> serverClock;
    std::function<CatalogStore&()> catalogStore;
    std::function<PlaybackDiagnoser&()> diagnoser;
    std::function<void()> notify;
};

class PlaybackUrls {
public:
    explicit PlaybackUrls(PlaybackUrlsParts parts);
    ~PlaybackUrls();
    PlaybackUrls(const PlaybackUrls&) = delete;
    PlaybackUrls& operator=(const PlaybackUrls&) = delete;

    // ---- Ownership ----
    OwnershipToken createOwnershipToken() const;
    bool validateOwnershipToken(const OwnershipToken& token) const;
    // True when the owner is given and is not the active profile (also without one).
    bool isForeignDownloadOwner(const std::optional<QString>& ownerProfileId) const;
    // For another source's download a token that never validates (generation -1, the owner's id),
    // so its playback writes no watch state into the active source.
    OwnershipToken createPlaybackOwnershipToken(const std::optional<QString>& ownerProfileId) const;

    // ---- Player screens ----
    // Set up and disposed; the count never goes below 0.
    void playerOpened();
    void playerClosed();
    int openPlayerCount() const;

    // ---- Stream addresses ----
    // Fails with "sourceUnavailable" for another source's download, else resolveMediaUrl.
    QFuture<QString> resolvePlaybackUrl(const MediaItemPtr& item, const std::optional<QString>& ownerProfileId);
    QFuture<QString> resolveMediaUrl(const MediaItemPtr& item);
    // The live output forced to TS.
    QFuture<QString> resolveLiveTsFallbackUrl(const MediaItemPtr& item);

    // What the active source holds that no text of the engine may show: an Xtream source's user
    // name and password, a portal's MAC and the secrets of its address, those of an M3U source's
    // full address. Read from the secure store on every call; empty without a source or when the
    // store cannot be read. The player passes them with the media it opens.
    QFuture<QStringList> playbackSecrets();

    // ---- Catch-up ----
    QFuture<QString> resolveCatchupUrl(const MediaItemPtr& item, const QDateTime& start,
                                       std::chrono::milliseconds duration, bool forceTs);
    // "YYYY-MM-DD:HH-MM": UTC plus the offset, or the device's local time without one.
    static QString catchupStartLabel(const QDateTime& start, std::optional<std::chrono::minutes> offset);
    int archiveDaysFor(const MediaItem& item) const;
    QFuture<QList<XtreamEpgListing>> loadCatchupPrograms(const MediaItemPtr& item,
                                                         std::optional<CancelToken> cancel = std::nullopt,
                                                         std::optional<QDateTime> now = std::nullopt);

    // ---- What worked before ----
    // The source active now (none without one).
    const std::optional<PlaylistProfile>& activeProfile() const;
    bool canTryPlaybackHttp(const MediaItem& item) const;
    void rememberPlaybackHttp(const OwnershipToken& token);
    // An edit of the source's server (its endpoint or whether it was typed with a scheme) ends
    // what was remembered of it.
    void forgetPlaybackHttp(const QString& profileId);
    QFuture<void> rememberLiveOutputTs(const OwnershipToken& token);
    // Held while the "ts" mark is being saved into the active profile.
    const std::optional<OwnershipToken>& pendingLiveOutputTs() const { return pendingLiveOutputTs_; }
    struct HttpSource {
        QString endpoint;
        QString profileId;
    };
    const std::optional<HttpSource>& playbackHttpSource() const { return playbackHttpSource_; }

    // ---- Downloads played instead of streams ----
    std::optional<DownloadRecord> playableDownloadFor(const MediaItem& item,
                                                      const std::optional<QString>& ownerProfileId) const;
    std::optional<DownloadRecord> downloadFor(const MediaItem& item) const;
    bool isDownloadFromCurrentSource(const DownloadRecord& record, const PlaylistProfile& profile,
                                     const MediaItem* item) const;

    // ---- Diagnosis ----
    QFuture<PlaybackDiagnosis> diagnosePlayback(const MediaItemPtr& item, PlaybackFailureHint hint,
                                                net::HttpHeaders headers);

private:
    struct Catchup {
        qint64 minutes = 0;
        QString startLabel;
    };
    QFuture<QString> resolveStream(const MediaItemPtr& item, bool forceTs, std::optional<Catchup> catchup);
    QFuture<QString> resolveStalkerUrl(const QString& url);
    // The profile is the remembered http source, and its server is still one typed without a scheme.
    bool remembersPlaybackHttp(const PlaylistProfile& profile) const;
    // No reset runs and the token still names the active source.
    bool owns(const OwnershipToken& token) const;
    // The same, on an Xtream source.
    bool ownsForMemory(const OwnershipToken& token) const;
    void runLiveOutputSave(const OwnershipToken& token, std::shared_ptr<QPromise<void>> done);
    void finishLiveOutputSave(const OwnershipToken& token, const std::shared_ptr<QPromise<void>>& done);

    PlaybackUrlsParts parts_;
    // Continuations die with this object, so none reaches a destroyed controller.
    std::unique_ptr<QObject> context_;
    std::optional<HttpSource> playbackHttpSource_;
    std::optional<OwnershipToken> pendingLiveOutputTs_;
};

}  // namespace oxlen
