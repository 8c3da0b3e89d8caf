/*
 * Turns a catalog item into an address the player can open, at the moment of playback, from the
 * active profile and the credentials in the store. Catalog addresses may be references without an
 * account, so user name, password or portal answer are added here and do not have to be kept in
 * the catalog. Work that waits takes an ownership token or a source stamp first and checks it
 * afterwards, because the active source can change meanwhile. What earlier playback taught, such
 * as http or ts output, feeds later resolutions, and the same session state decides which download
 * may stand in for a stream.
 */
#include "core/services/app/playback_urls.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/catalog_index.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_server_clock.h"
#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/clock.h"
#include "core/util/percent_encoding.h"
#include "core/util/uri_reference.h"

#include <QPromise>
#include <QTimeZone>

namespace oxlen {

namespace {

const QString kXtreamScheme = QStringLiteral("oxlen-xtream");
const QString kXtreamPrefix = QStringLiteral("oxlen-xtream://");

QFuture<QString> unavailable() {
    return failedFuture<QString>(std::make_exception_ptr(SourceError::streamSourceUnavailable()));
}

bool isXtream(const std::optional<PlaylistProfile>& profile) {
    return profile && profile->type == PlaylistType::xtream;
}

// The item's address with an old stored Xtream stream address turned into its reference (only
// an Xtream source's addresses can be such streams).
QString referenceOf(const QString& url, const std::optional<PlaylistProfile>& profile) {
    if (!isXtream(profile)) return url;
    if (auto legacy = legacyXtreamUrl(url)) return *legacy;
    return url;
}

struct XtreamRef {
    QString kind;
    QString streamPath;  // the reference's path without its leading "/", as written
};

std::optional<XtreamRef> parseXtreamRef(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri || !uri->schemeIs(QLatin1StringView("oxlen-xtream")) || !uri->hasAuthority()) return std::nullopt;
    XtreamRef ref;
    ref.kind = uri->host().toString().toLower();
    ref.streamPath = uri->path().toString();
    while (ref.streamPath.startsWith(u'/')) ref.streamPath.remove(0, 1);
    return ref;
}

// The kind becomes a path segment of the final address, so anything but these three is refused.
bool isKnownKind(const QString& kind) {
    return kind == u"live" || kind == u"movie" || kind == u"series";
}

// Every segment of the stream path encoded as a URI component; empty segments dropped.
QString encodedStreamPath(const QString& streamPath) {
    // Decoding first keeps an escaped segment from being escaped twice: "a%20b" becomes "a b" and
    // then "a%20b" again, not "a%2520b". A path of slashes alone gives an empty string, which
    // resolveStream refuses.
    QStringList segments;
    for (const QString& segment : streamPath.split(u'/', Qt::SkipEmptyParts))
        segments.append(encodeUriComponent(percentDecodeOrRaw(segment)));
    return segments.join(u'/');
}

}  // namespace

PlaybackUrls::PlaybackUrls(PlaybackUrlsParts parts) : parts_(std::move(parts)), context_(std::make_unique<QObject>()) {}

PlaybackUrls::~PlaybackUrls() = default;

// ---- Stream addresses ----

// ---- Ownership ----

OwnershipToken PlaybackUrls::createOwnershipToken() const {
    return parts_.session.createOwnershipToken();
}

bool PlaybackUrls::validateOwnershipToken(const OwnershipToken& token) const {
    return parts_.session.validateOwnershipToken(token);
}

// No owner means the item belongs to the active source. With an owner and no active profile the
// answer is true, since nothing active can match it.
bool PlaybackUrls::isForeignDownloadOwner(const std::optional<QString>& ownerProfileId) const {
    if (!ownerProfileId) return false;
    const auto& profile = parts_.session.profile();
    return !profile || *ownerProfileId != profile->id;
}

OwnershipToken PlaybackUrls::createPlaybackOwnershipToken(const std::optional<QString>& ownerProfileId) const {
    // A set owner is certain here, because isForeignDownloadOwner is false for an empty one. The
    // token names the owner with generation -1 instead of borrowing the active source's token.
    if (isForeignDownloadOwner(ownerProfileId)) return OwnershipToken{-1, *ownerProfileId};
    return createOwnershipToken();
}

// ---- Player screens ----

void PlaybackUrls::playerOpened() {
    parts_.state.setOpenPlayerCount(parts_.state.openPlayerCount() + 1);
}

void PlaybackUrls::playerClosed() {
    // Stops at zero, so a close without a matching open cannot make the count negative.
    if (parts_.state.openPlayerCount() > 0) parts_.state.setOpenPlayerCount(parts_.state.openPlayerCount() - 1);
}

int PlaybackUrls::openPlayerCount() const {
    return parts_.state.openPlayerCount();
}

QFuture<QString> PlaybackUrls::resolvePlaybackUrl(const MediaItemPtr& item,
                                                  const std::optional<QString>& ownerProfileId) {
    // Another source's item must not be combined with the active source's account, so it has no
    // stream address at all.
    if (isForeignDownloadOwner(ownerProfileId)) return unavailable();
    return resolveMediaUrl(item);
}

QFuture<QString> PlaybackUrls::resolveMediaUrl(const MediaItemPtr& item) {
    return resolveStream(item, false, std::nullopt);
}

// Differs from resolveMediaUrl only for a live Xtream reference ending in ".m3u8", which becomes
// ".ts" whatever the profile's liveOutput says.
QFuture<QString> PlaybackUrls::resolveLiveTsFallbackUrl(const MediaItemPtr& item) {
    return resolveStream(item, true, std::nullopt);
}

// Common end of the normal, ts and catch-up resolutions. The address decides the branch: Stalker,
// then Xtream reference, then plain address. Catch-up exists only for a live Xtream reference; the
// other branches refuse it, so that a request for a past programme never silently plays the live
// stream.
QFuture<QString> PlaybackUrls::resolveStream(const MediaItemPtr& item, bool forceTs, std::optional<Catchup> catchup) {
    if (!item) return unavailable();
    // A copy, because the session's profile can change while the credentials load. The endpoint
    // and liveOutput captured below thus belong to the same profile whose credentials are
    // requested.
    const std::optional<PlaylistProfile> profile = parts_.session.profile();
    QString url = item->url();
    if (LocalStore::hasSensitiveMarkers(url)) return unavailable();
    url = referenceOf(url, profile);
    if (LocalStore::hasSensitiveMarkers(url)) return unavailable();

    if (StalkerUrl::isStalkerUrl(url)) {
        if (catchup) return unavailable();
        return resolveStalkerUrl(url);
    }

    if (url.startsWith(kXtreamPrefix)) {
        if (!isXtream(profile)) return unavailable();
        const std::optional<XtreamRef> ref = parseXtreamRef(url);
        if (!ref || !isKnownKind(ref->kind) || encodedStreamPath(ref->streamPath).isEmpty()) return unavailable();
        if (catchup && ref->kind != u"live") return unavailable();
        const bool overHttp = remembersPlaybackHttp(*profile);
        return thenOn(
            parts_.store.requireCredentials(profile->id), context_.get(),
            [ref = *ref, endpoint = profile->endpoint, liveOutput = profile->liveOutput, forceTs, catchup,
             overHttp](QFuture<SourceCredentials> done) {
                // result() rethrows a failed load, so the returned future fails with the store's
                // own error.
                const SourceCredentials credentials = done.result();
                const QString normal = XtreamService::normalizeXtreamEndpoint(endpoint);
                const auto base = UriReference::parse(normal);
                if (!base) throw SourceError::invalidServer();
                const UriParts parts = base->normalized();

                QString streamPath = ref.streamPath;
                // "123.m3u8" loses its last five characters and becomes "123.ts", in any letter
                // case. Movies and series keep their extension, since liveOutput concerns live
                // streams alone.
                if (ref.kind == u"live" && (forceTs || liveOutput == u"ts") &&
                    streamPath.endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive))
                    streamPath = streamPath.left(streamPath.size() - 5) + QLatin1StringView(".ts");

                // A server under a sub-path keeps it: "/panel/" becomes "/panel", and "/" becomes
                // empty, so the slash added next is never doubled.
                QString basePath = parts.path;
                while (basePath.endsWith(u'/')) basePath.chop(1);
                QString path = basePath;
                if (catchup) {
                    // User "u", password "p", 90 minutes from 20:00 and stream "123.ts" give
                    // "/timeshift/u/p/90/yyyy-MM-dd:20-00/123.ts", with the real day in place of
                    // the pattern. The account parts are encoded so that a slash inside one cannot
                    // split it: "a/b" becomes "a%2Fb".
                    path += QLatin1StringView("/timeshift/") + encodeUriComponent(credentials.username) + u'/' +
                            encodeUriComponent(credentials.password) + u'/' + QString::number(catchup->minutes) + u'/' +
                            catchup->startLabel + u'/' + encodedStreamPath(streamPath);
                } else {
                    // For the same account a live "123.ts" gives "/live/u/p/123.ts".
                    path += u'/' + encodeUriComponent(ref.kind) + u'/' + encodeUriComponent(credentials.username) +
                            u'/' + encodeUriComponent(credentials.password) + u'/' + encodedStreamPath(streamPath);
                }

                const QString scheme = overHttp && parts.scheme == u"https" ? QStringLiteral("http") : parts.scheme;
                QString host = parts.host;
                // An IPv6 host needs its brackets: "::1" becomes "[::1]", otherwise its colons
                // would run into the port.
                if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
                QString out = scheme + QLatin1StringView("://") + host;
                if (parts.port) out += u':' + QString::number(*parts.port);
                return out + path;
            });
    }

    if (catchup) return unavailable();
    return readyFuture(m3uPlaybackUrl(url));
}

// Collects the active source's strings that must be masked, from the store by source type. It does
// not fail: a throw or a failed load gives an empty list, so masking cannot hold up playback.
QFuture<QStringList> PlaybackUrls::playbackSecrets() {
    const std::optional<PlaylistProfile> profile = parts_.session.profile();
    if (!profile) return readyFuture(QStringList());
    QObject* context = context_.get();
    QFuture<QStringList> found;
    try {
        switch (profile->type) {
            case PlaylistType::xtream:
                found = thenOn(parts_.store.credentials(profile->id), context, [](QFuture<SourceCredentials> f) {
                    const SourceCredentials account = f.result();
                    return QStringList{account.username, account.password};
                });
                break;
            case PlaylistType::m3u:
                found = thenOn(parts_.store.loadM3uEndpoint(profile->id), context,
                               [endpoint = profile->endpoint](QFuture<std::optional<QString>> f) {
                                   // The endpoint in the store is preferred; the profile's own
                                   // serves only when the store has none.
                                   return secretsInUrl(f.result().value_or(endpoint));
                               });
                break;
            case PlaylistType::stb:
                found = thenOn(parts_.store.stbCredentials(profile->id), context, [](QFuture<StbCredentials> f) {
                    const StbCredentials stb = f.result();
                    return QStringList{stb.mac} + secretsInUrl(stb.portal);
                });
                break;
        }
    } catch (...) {
        return readyFuture(QStringList());
    }
    // Common last step for all source types: it turns a failed load into a list and drops empty
    // and repeated entries, so {"a", "", "a"} becomes {"a"}.
    return thenOn(found, context, [](QFuture<QStringList> f) {
        QStringList out;
        try {
            for (const QString& secret : f.result())
                if (!secret.isEmpty() && !out.contains(secret)) out.append(secret);
        } catch (...) {
            // Playback goes on with the masking by shape alone.
        }
        return out;
    });
}

QFuture<QString> PlaybackUrls::resolveStalkerUrl(const QString& url) {
    const std::optional<PlaylistProfile> profile = parts_.session.profile();
    if (!profile || profile->type != PlaylistType::stb) return unavailable();
    const OwnershipToken token = parts_.session.createOwnershipToken();
    const QString profileId = profile->id;
    // A nonzero resetDepth counts as not owned, even while the token itself still validates.
    const auto stillOwned = [this, token] {
        return parts_.session.resetDepth() == 0 && parts_.session.validateOwnershipToken(token);
    };
    return thenOn(parts_.store.requireStbCredentials(profileId), context_.get(),
                  [this, url, profileId, stillOwned](QFuture<StbCredentials> done) {
                      const StbCredentials stored = done.result();
                      // Checked before the portal is contacted, so a source that is no longer
                      // active causes no request.
                      if (!stillOwned()) throw SourceError::streamSourceUnavailable();
                      return thenOn(parts_.stalker().resolve(StalkerAccount{stored.portal, stored.mac}, profileId, url),
                                    context_.get(), [stillOwned](QFuture<QString> resolved) {
                                        // result() comes before the ownership check, so a portal
                                        // error is passed on as itself, even if the source changed
                                        // as well.
                                        QString out = resolved.result();
                                        if (!stillOwned()) throw SourceError::streamSourceUnavailable();
                                        return out;
                                    });
                  });
}

// ---- Catch-up ----

QString PlaybackUrls::catchupStartLabel(const QDateTime& start, std::optional<std::chrono::minutes> offset) {
    // With an offset the label is the server's wall clock: 20:00 UTC and 120 minutes give "22-00".
    // The shift is applied in UTC, so the device's time zone and its clock changes play no part.
    // Without an offset the device's local time is used.
    const QDateTime at = offset ? start.toUTC().addSecs(qint64(offset->count()) * 60) : start.toLocalTime();
    return at.toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

int PlaybackUrls::archiveDaysFor(const MediaItem& item) const {
    if (item.kind() != MediaKind::live || !isXtream(parts_.session.profile())) return 0;
    // The item's own count wins. An item that carries none takes the count of the catalog entry
    // with its id, provided that entry is live too. Zero means no catch-up, and callers test for
    // it.
    if (item.archiveDays() > 0) return item.archiveDays();
    const MediaItemPtr inCatalog = parts_.catalog.byId(item.id());
    if (inCatalog && inCatalog->kind() == MediaKind::live && inCatalog->archiveDays() > 0)
        return inCatalog->archiveDays();
    return 0;
}

// Works in three waits: credentials, server clock, then resolveStream, which loads the credentials
// again for the address. Input that cannot lead to a catch-up address is refused before the first
// of them.
QFuture<QString> PlaybackUrls::resolveCatchupUrl(const MediaItemPtr& item, const QDateTime& start,
                                                 std::chrono::milliseconds duration, bool forceTs) {
    const std::optional<PlaylistProfile> profile = parts_.session.profile();
    if (!item || !profile || archiveDaysFor(*item) <= 0 || duration.count() <= 0 || !start.isValid())
        return unavailable();
    const auto ref = parseXtreamRef(referenceOf(item->url(), profile));
    if (!ref || ref->kind != u"live") return unavailable();

    const OwnershipToken token = parts_.session.createOwnershipToken();
    const QString endpoint = profile->endpoint;
    return thenOn(
        parts_.store.requireCredentials(profile->id), context_.get(),
        [this, token, endpoint, item, start, duration, forceTs](QFuture<SourceCredentials> done) {
            const SourceCredentials credentials = done.result();
            // Without this check the clock of a server that is no longer active would be asked
            // for.
            if (!owns(token)) throw SourceError::streamSourceUnavailable();
            XtreamService& xtream = parts_.xtream;
            QFuture<XtreamServerClock::Offset> offset =
                parts_.serverClock().offset(token, [&xtream, endpoint, credentials] {
                    return xtream.serverClockOffset(endpoint, credentials.username, credentials.password);
                });
            return thenOn(
                offset, context_.get(),
                [this, token, item, start, duration, forceTs](QFuture<XtreamServerClock::Offset> got) {
                    std::optional<std::chrono::minutes> minutesOff;
                    try {
                        minutesOff = got.result();
                    } catch (...) {
                        // No usable server clock: the label is in the device's time.
                    }
                    // Needed whether the clock answered or failed: resolveStream reads the
                    // session's profile anew, and after a source change it would combine this item
                    // with another account.
                    if (!owns(token)) throw SourceError::streamSourceUnavailable();
                    const qint64 startMs = start.toMSecsSinceEpoch();
                    qint64 rest = startMs % 60'000;
                    // For a time before the epoch the remainder is negative. Adding a minute makes
                    // the step below round down: -1 ms gives rest 59999 and minute -60000, not 0.
                    if (rest < 0) rest += 60'000;
                    const qint64 minuteMs = startMs - rest;
                    // The label holds whole minutes, so the start moves back to its minute and the
                    // length grows to still reach the end. A start at 20:00:30 lasting 60 s begins
                    // at 20:00 and spans 90 s; (90 + 59) / 60 gives 2 minutes, where plain
                    // division would cut off the last 30 s.
                    const qint64 seconds = (startMs + qint64(duration.count()) - minuteMs) / 1000;
                    const qint64 minutes = (seconds + 59) / 60;
                    const QDateTime minute = QDateTime::fromMSecsSinceEpoch(minuteMs, QTimeZone::utc());
                    return resolveStream(item, forceTs, Catchup{minutes, catchupStartLabel(minute, minutesOff)});
                });
        });
}

// An item without catch-up, or a source that changed on the way, gives an empty list. A failed
// load of the credentials or of the programmes fails the future, so callers can tell "nothing
// there" from "could not ask".
QFuture<QList<XtreamEpgListing>> PlaybackUrls::loadCatchupPrograms(const MediaItemPtr& item,
                                                                   std::optional<CancelToken> cancel,
                                                                   std::optional<QDateTime> now) {
    using Listings = QList<XtreamEpgListing>;
    const std::optional<PlaylistProfile> profile = parts_.session.profile();
    if (!item || !profile) return readyFuture(Listings());
    const QString id = item->id();
    // "live-123" gives stream id "123". An id without the prefix gives an empty string and, below,
    // an empty list.
    const QString streamId = id.startsWith(QLatin1StringView("live-")) ? id.mid(5) : QString();
    const int days = archiveDaysFor(*item);
    if (days <= 0 || streamId.isEmpty()) return readyFuture(Listings());

    const OwnershipToken token = parts_.session.createOwnershipToken();
    // Fixed before the waits, so the time spent loading the credentials does not shift the window.
    const QDateTime at = now.value_or(parts_.clock.now());
    return thenOn(parts_.store.requireCredentials(profile->id), context_.get(),
                  [this, token, endpoint = profile->endpoint, streamId, days, cancel,
                   at](QFuture<SourceCredentials> done) -> QFuture<Listings> {
                      const SourceCredentials credentials = done.result();
                      if (!parts_.session.validateOwnershipToken(token)) return readyFuture(Listings());
                      // The window is as long as the archive: 7 days give 168 hours.
                      const std::chrono::milliseconds window = std::chrono::hours(24) * days;
                      return thenOn(parts_.xtream.loadCatchupEpg(endpoint, credentials.username, credentials.password,
                                                                 streamId, window, cancel.value_or(CancelToken()), at),
                                    context_.get(), [this, token](QFuture<Listings> listed) {
                                        Listings out = listed.result();
                                        if (!parts_.session.validateOwnershipToken(token)) return Listings();
                                        return out;
                                    });
                  });
}

// ---- What worked before ----

bool PlaybackUrls::remembersPlaybackHttp(const PlaylistProfile& profile) const {
    // Bound to profile and endpoint together: once the user edits the server's address, what was
    // learned about the old one no longer applies.
    if (!playbackHttpSource_ || playbackHttpSource_->profileId != profile.id ||
        playbackHttpSource_->endpoint != profile.endpoint)
        return false;
    // The memory is a server's typed without a scheme: one the user has since given "https"
    // explicitly is never asked in clear, whatever was remembered of it.
    try {
        return parts_.store.isSchemeAssumed(profile.id);
    } catch (...) {
        // If the store cannot answer, https is kept.
        return false;
    }
}

const std::optional<PlaylistProfile>& PlaybackUrls::activeProfile() const {
    return parts_.session.profile();
}

bool PlaybackUrls::canTryPlaybackHttp(const MediaItem& item) const {
    const std::optional<PlaylistProfile>& profile = parts_.session.profile();
    if (!isXtream(profile)) return false;
    // When http is already remembered, resolveStream uses it by itself, so there is nothing
    // further to try.
    if (remembersPlaybackHttp(*profile)) return false;
    // Markers are looked for before and after the old-address conversion, as the resolution does:
    // the conversion drops the masked segments, not the fact that the secrets are lost.
    if (LocalStore::hasSensitiveMarkers(item.url())) return false;
    const QString url = referenceOf(item.url(), profile);
    // Only a reference gets its scheme from the profile's endpoint; a plain address would not
    // change with the memory.
    if (!url.startsWith(kXtreamPrefix) || LocalStore::hasSensitiveMarkers(url)) return false;
    try {
        // Only a server the user typed without a scheme may be tried over http: an https
        // account must never send its user name and password in clear.
        if (!parts_.store.isSchemeAssumed(profile->id)) return false;
        // The normalized endpoint is tested, since that is what resolveStream builds from. One
        // that is http already leaves no other scheme to try.
        return XtreamService::normalizeXtreamEndpoint(profile->endpoint).startsWith(QLatin1StringView("https://"));
    } catch (...) {
        return false;
    }
}

bool PlaybackUrls::owns(const OwnershipToken& token) const {
    return parts_.session.resetDepth() == 0 && parts_.session.validateOwnershipToken(token);
}

// Like owns, but for Xtream sources alone, as both memories concern their streams. True also
// proves that a profile is set, which lets the callers dereference it.
bool PlaybackUrls::ownsForMemory(const OwnershipToken& token) const {
    return parts_.session.resetDepth() == 0 && isXtream(parts_.session.profile()) &&
           parts_.session.validateOwnershipToken(token);
}

void PlaybackUrls::rememberPlaybackHttp(const OwnershipToken& token) {
    if (!ownsForMemory(token)) return;
    const PlaylistProfile& profile = *parts_.session.profile();
    try {
        if (!parts_.store.isSchemeAssumed(profile.id)) return;
    } catch (...) {
        return;
    }
    // There is one slot: remembering a second server replaces the first. It lives in this object
    // and is not written to the store.
    playbackHttpSource_ = HttpSource{profile.endpoint, profile.id};
}

void PlaybackUrls::forgetPlaybackHttp(const QString& profileId) {
    // The id is compared so that forgetting one source leaves another's memory in place.
    if (playbackHttpSource_ && playbackHttpSource_->profileId == profileId) playbackHttpSource_.reset();
}

// The future completes when the attempt has ended, whether it was saved, refused or unnecessary,
// and carries no error. The promise is shared because a repeated save passes it on to its next
// round.
QFuture<void> PlaybackUrls::rememberLiveOutputTs(const OwnershipToken& token) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> result = done->future();
    if (!ownsForMemory(token)) {
        done->finish();
        return result;
    }
    // A newer call overwrites this token; finishLiveOutputSave therefore clears it only if it is
    // still its own.
    pendingLiveOutputTs_ = token;
    runLiveOutputSave(token, done);
    return result;
}

// Every path must end in finishLiveOutputSave or in another round, otherwise the caller's future
// would never complete. The store comes first and the session second, so a refused save leaves the
// session's profile as it was.
void PlaybackUrls::runLiveOutputSave(const OwnershipToken& token, std::shared_ptr<QPromise<void>> done) {
    if (!ownsForMemory(token)) return finishLiveOutputSave(token, done);
    // Kept unmarked, to be compared after the save with what the session holds by then.
    const PlaylistProfile copied = *parts_.session.profile();
    // Also ends a repeated round when the other writer has set "ts" itself.
    if (copied.liveOutput == u"ts") return finishLiveOutputSave(token, done);
    PlaylistProfileChanges changes;
    changes.liveOutput = std::optional<QString>(QStringLiteral("ts"));
    const PlaylistProfile marked = copied.copyWith(changes);
    QFuture<void> saved;
    try {
        // The ownership test goes along with the save, so that the store can refuse the write if
        // the source changes before it happens.
        saved = parts_.catalogStore().saveProfileOwned(marked, [this, token] { return ownsForMemory(token); });
    } catch (...) {
        return finishLiveOutputSave(token, done);
    }
    thenOn(saved, context_.get(), [this, token, done, copied, marked](QFuture<void> finished) {
        try {
            // The future is finished here, so this does not block; it is called to rethrow an
            // error of the save.
            finished.waitForFinished();
        } catch (...) {
            return finishLiveOutputSave(token, done);  // refused or failed: nothing changes
        }
        if (!ownsForMemory(token)) return finishLiveOutputSave(token, done);
        // Another writer replaced the profile while this one saved: mark its version too.
        if (parts_.session.profile()->toJson() != copied.toJson()) return runLiveOutputSave(token, done);
        // The comparison above showed the session's profile to be still the copied one, so this
        // changes liveOutput and overwrites no other edit.
        parts_.session.setProfile(marked);
        if (parts_.notify) parts_.notify();
        finishLiveOutputSave(token, done);
    });
}

void PlaybackUrls::finishLiveOutputSave(const OwnershipToken& token, const std::shared_ptr<QPromise<void>>& done) {
    // If two saves overlap, the earlier one finds the later token here and leaves it for the later
    // save to clear.
    if (pendingLiveOutputTs_ == token) pendingLiveOutputTs_.reset();
    done->finish();
}

// ---- Downloads played instead of streams ----

std::optional<DownloadRecord> PlaybackUrls::playableDownloadFor(const MediaItem& item,
                                                                const std::optional<QString>& ownerProfileId) const {
    // A foreign download is found by owner and item id alone, as the active profile has nothing to
    // check it against. If it is missing, the active source's download with the same id is not
    // used instead.
    if (isForeignDownloadOwner(ownerProfileId)) {
        if (const DownloadRecord* record = parts_.downloads.downloads().find(DownloadKey{ownerProfileId, item.id()}))
            return *record;
        return std::nullopt;
    }
    return downloadFor(item);
}

std::optional<DownloadRecord> PlaybackUrls::downloadFor(const MediaItem& item) const {
    const auto& records = parts_.downloads.downloads();
    const std::optional<PlaylistProfile>& profile = parts_.session.profile();
    if (!profile) {
        // Without an active profile there is no source to prefer, so the first record with this
        // item id is taken, whoever owns it.
        for (const auto& [key, record] : records)
            if (key.itemId == item.id()) return record;
        return std::nullopt;
    }
    // The profile's own record goes before one stored without an owner. Either must also pass the
    // source check, since an equal id does not prove that it is the same stream.
    if (const DownloadRecord* own = records.find(DownloadKey{profile->id, item.id()}))
        if (isDownloadFromCurrentSource(*own, *profile, &item)) return *own;
    if (const DownloadRecord* legacy = records.find(DownloadKey{std::nullopt, item.id()}))
        if (isDownloadFromCurrentSource(*legacy, *profile, &item)) return *legacy;
    return std::nullopt;
}

// Decides by address, because a source may give an old id to something else. With an item, its
// address must equal the recorded one; without, the catalog's entry for the id is compared.
// Records without an owner face stricter rules, as nothing else ties them to this profile.
bool PlaybackUrls::isDownloadFromCurrentSource(const DownloadRecord& record, const PlaylistProfile& profile,
                                               const MediaItem* item) const {
    const MediaItem& stored = *record.item();
    CatalogIndex& catalog = parts_.catalog;
    if (record.profileId()) {
        if (*record.profileId() != profile.id) return false;
        if (item) return item->url() == stored.url();
        const MediaItemPtr current = catalog.byId(stored.id());
        // An id the catalog does not have says nothing against a record whose owner already
        // matches.
        if (!current || current->url() == stored.url()) return true;
        // With duplicate ids byId may return the wrong twin, so the catalog is searched for the
        // exact entry before the record is rejected.
        return catalog.hasDuplicateIds() && catalog.hasExact(stored);
    }
    // Only an M3U source may claim a record without an owner, and Xtream or Stalker references are
    // ruled out next, as they cannot come from a playlist of that type.
    if (profile.type != PlaylistType::m3u) return false;
    if (stored.url().startsWith(kXtreamPrefix) || StalkerUrl::isStalkerUrl(stored.url())) return false;
    if (item) return item->url() == stored.url() && catalog.hasExact(*item);
    // Unlike above, an id missing from the catalog is no match here: the catalog is the only
    // evidence that the record belongs to this source.
    const MediaItemPtr current = catalog.byId(stored.id());
    if (current && current->url() == stored.url()) return true;
    return catalog.hasDuplicateIds() && catalog.hasExact(stored);
}

// ---- Diagnosis ----

QFuture<PlaybackDiagnosis> PlaybackUrls::diagnosePlayback(const MediaItemPtr& item, PlaybackFailureHint hint,
                                                          net::HttpHeaders headers) {
    const std::optional<PlaylistProfile> profile = parts_.session.profile();
    if (!profile) return readyFuture(PlaybackDiagnosis{PlaybackIssue::unknown});
    // Taken before the check starts, so that a diagnosis of a source left in the meantime can be
    // recognised.
    const OperationStamp source = parts_.session.sourceStamp(profile->id);
    QObject* context = context_.get();
    // Handed over as a function, so the diagnoser decides when the target is built. Profile, item
    // and headers are captured by value because the call can come after this method has returned.
    PlaybackTargetBuilder target = [this, headers = std::move(headers), profile = *profile, item, context] {
        PortalCheck portal = [this, id = profile.id](const StalkerAccount& account, CancelToken cancel) {
            return parts_.stalker().checkConnection(account, id, std::move(cancel));
        };
        return playbackCheckTargetFor(
            headers, profile, std::move(portal), parts_.store, [this, item] { return resolveMediaUrl(item); }, context);
    };
    QFuture<PlaybackDiagnosis> diagnosed;
    try {
        diagnosed = parts_.diagnoser().diagnose(hint, std::move(target));
    } catch (...) {
        return readyFuture(PlaybackDiagnosis{PlaybackIssue::unknown});
    }
    return thenOn(diagnosed, context, [this, source](QFuture<PlaybackDiagnosis> done) {
        // Checked before the result is read: after a source change, neither a finding nor an error
        // about the old one is of use. Errors become "unknown" too, so the caller always gets a
        // diagnosis.
        if (!parts_.session.matches(source)) return PlaybackDiagnosis{PlaybackIssue::unknown};
        try {
            return done.result();
        } catch (...) {
            return PlaybackDiagnosis{PlaybackIssue::unknown};
        }
    });
}

}  // namespace oxlen
