/*
 * Turns an item's reference into a playable address. The reference is parsed and the session
 * connected, then the live, movie or episode path finds a command in the session's maps, in the
 * reference, in a path built from the id or by a further portal request. A direct stream is
 * returned without create_link; other commands go through createLink, whose reply pickStalkerLink
 * checks. Continuations run on the client's context, and those that use the resolver hold a shared
 * pointer to it, so it must itself be owned by one.
 */
#include "core/services/stalker/stalker_link.h"

#include "core/services/stalker/stalker_catalog.h"
#include "core/services/stalker/stalker_episodes.h"
#include "core/services/stalker/stalker_fields.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_fields.h"

namespace oxlen {

namespace {

SourceError unavailable() {
    return SourceError::streamCannotOpen();
}

QFuture<QString> failUnavailable() {
    return failedFuture<QString>(std::make_exception_ptr(unavailable()));
}

StalkerQuery queryOf(std::initializer_list<std::pair<const char*, QString>> pairs) {
    StalkerQuery out;
    for (const auto& [key, value] : pairs) out.append({QString::fromLatin1(key), value});
    return out;
}

}  // namespace

QString pickStalkerLink(const StalkerJson& js, const QUrl& endpoint) {
    StalkerJson candidate = js;
    if (js.array()) {
        const QList<StalkerJson> entries = js.entries();
        std::optional<StalkerJson> found;
        // Searched from the back, so the last entry that is no advert wins: of [advert, A, B] it
        // is B. An entry is an advert by its flag or by its media type, and one that is no object
        // is passed over too.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!it->isObject() || xtream::authAccepted(it->member("is_advert").value())) continue;
            if (stalkerText(it->member("media_type").value()).toLower() == QLatin1String("advert")) continue;
            found = *it;
            break;
        }
        if (!found) throw unavailable();
        candidate = *found;
    }
    if (!candidate.isObject()) throw unavailable();
    // Tested ahead of the command, so a reply with both an error text and a command counts as
    // failed.
    if (!stalkerText(candidate.member("error").value()).isEmpty()) throw unavailable();
    const QString cmd = stalkerText(candidate.member("cmd").value());
    if (cmd.isEmpty()) throw unavailable();
    const auto address = absoluteStalkerStream(cmd, endpoint);
    if (!address) throw unavailable();
    return *address;
}

QFuture<void> stalkerRefetchLive(const std::shared_ptr<StalkerSession>& session,
                                 const std::shared_ptr<StalkerPager>& pager) {
    if (session->liveRefetch) return *session->liveRefetch;
    const quint64 run = ++session->liveRefetchRuns;
    auto loader = std::make_shared<StalkerCatalogLoader>(session, pager, StalkerLoadMode::strict);
    // The channels themselves are not used: the load refills the session's live links.
    QFuture<void> refetch =
        thenOn(loader->loadLive(), session->client()->context(), [session, run](QFuture<MediaList> done) {
            // The slot is freed before waitForFinished can rethrow, so that a failed load does not
            // keep later plays tied to its error. The run number keeps an older load from clearing
            // the slot of a newer one.
            if (session->liveRefetchRuns == run) session->liveRefetch.reset();
            done.waitForFinished();
            (void)done.result();
            // Reached only when the load succeeded; from then on live() no longer reloads for a
            // channel it cannot find.
            session->liveRefetched = true;
        });
    session->liveRefetch = refetch;
    return refetch;
}

StalkerLinkResolver::StalkerLinkResolver(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager,
                                         std::function<QFuture<void>()> refetchLive)
    : session_(std::move(session)), pager_(std::move(pager)), refetchLive_(std::move(refetchLive)) {}

QUrl StalkerLinkResolver::endpoint() const {
    return session_->client()->endpoint().value_or(QUrl());
}

QFuture<QString> StalkerLinkResolver::resolve(const QString& reference) {
    const auto ref = StalkerUrl::parse(reference);
    if (!ref) return failUnavailable();
    auto self = shared_from_this();
    const StalkerRef parsed = *ref;
    return thenOn(session_->client()->connect(pager_->scope()), session_->client()->context(),
                  [self, parsed](QFuture<void> connected) {
                      // Rethrows a failed connect, so no lookup starts without a connected
                      // session.
                      connected.waitForFinished();
                      if (parsed.isLive()) return self->live(parsed);
                      if (parsed.isMovie()) return self->movie(parsed);
                      return self->episode(parsed);
                  });
}

// Prefers the link the session knows, then the reference's own command, which is marked as needing
// create_link. With neither, the channels are reloaded and the map is read again; after one
// successful reload in this session a missing channel fails at once.
QFuture<QString> StalkerLinkResolver::live(const StalkerRef& ref) {
    std::optional<StalkerLiveLink> link;
    if (const auto known = session_->liveLinks.constFind(ref.movieId); known != session_->liveLinks.constEnd())
        link = *known;
    else if (ref.cmd)
        link = StalkerLiveLink{*ref.cmd, true};
    if (link || session_->liveRefetched) return liveFrom(link);
    auto self = shared_from_this();
    const QString channelId = ref.movieId;
    return thenOn(refetchLive_(), session_->client()->context(), [self, channelId](QFuture<void> done) {
        done.waitForFinished();
        const auto known = self->session_->liveLinks.constFind(channelId);
        return self->liveFrom(known == self->session_->liveLinks.constEnd() ? std::nullopt : std::optional(*known));
    });
}

QFuture<QString> StalkerLinkResolver::liveFrom(const std::optional<StalkerLiveLink>& link) {
    if (!link) return failUnavailable();
    if (link->needsLink) return createLink(QStringLiteral("itv"), link->cmd);
    if (const auto address = absoluteStalkerStream(link->cmd, endpoint())) return readyFuture(*address);
    return failUnavailable();
}

// The command is the session's, else the reference's, else a path built from the id, such as
// "/media/42.mpg" for 42. Only a reference marked with files asks the portal for a file first; an
// error in that request fails the play, while an answer without a file falls back to the command.
QFuture<QString> StalkerLinkResolver::movie(const StalkerRef& ref) {
    const QString movieId = ref.movieId;
    QString fallback = session_->movieCmds.value(movieId);
    if (fallback.isEmpty() && ref.cmd) fallback = *ref.cmd;
    if (fallback.isEmpty()) fallback = QStringLiteral("/media/") + movieId + QStringLiteral(".mpg");
    if (!ref.files) return movieFrom(fallback);
    auto self = shared_from_this();
    return thenOn(firstFile(movieId, QStringLiteral("0"), QStringLiteral("0")), session_->client()->context(),
                  [self, fallback](QFuture<std::optional<QString>> done) {
                      // Without a file the movie's own command is the best there is.
                      return self->movieFrom(done.result().value_or(fallback));
                  });
}

// The stripped form is used to recognise and return a direct stream; the portal gets the command
// unstripped.
QFuture<QString> StalkerLinkResolver::movieFrom(const QString& cmd) {
    const QString stripped = stripStalkerSolution(cmd);
    if (isDirectStalkerStream(stripped)) return readyFuture(stripped);
    return createLink(QStringLiteral("vod"), cmd);
}

QFuture<QString> StalkerLinkResolver::episode(const StalkerRef& ref) {
    const QString number = QString::number(ref.episode);
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    // A reference without a style is handled as a module episode.
    switch (ref.style.value_or(StalkerEpisodeStyle::module)) {
        case StalkerEpisodeStyle::module: {
            // Commands are kept per season, under "15:2" for season 2 of series 15; the episode
            // number travels separately as create_link's series value.
            const QString key = ref.movieId + u':' + QString::number(ref.season);
            QString cmd = session_->seasonCmds.value(key);
            if (cmd.isEmpty() && ref.cmd) cmd = *ref.cmd;
            if (!cmd.isEmpty()) return createLink(QStringLiteral("vod"), cmd, number);
            auto loader = std::make_shared<StalkerEpisodesLoader>(session_, pager_);
            // The refresh refills the session's map, so the same key is read again afterwards; if
            // it is still empty the play fails rather than refreshing again.
            return thenOn(loader->refreshSeasonCmds(ref.movieId), context,
                          [self, key, number](QFuture<void> done) -> QFuture<QString> {
                              done.waitForFinished();
                              const QString found = self->session_->seasonCmds.value(key);
                              if (found.isEmpty()) return failUnavailable();
                              return self->createLink(QStringLiteral("vod"), found, number);
                          });
        }
        case StalkerEpisodeStyle::tree: {
            // Both ids are needed to ask for the file, and unlike a movie there is no fallback
            // command when none is found.
            if (ref.seasonId.isEmpty() || ref.episodeId.isEmpty()) return failUnavailable();
            return thenOn(firstFile(ref.vodId(), ref.seasonId, ref.episodeId), context,
                          [self](QFuture<std::optional<QString>> done) -> QFuture<QString> {
                              const auto file = done.result();
                              if (!file) return failUnavailable();
                              return self->createLink(QStringLiteral("vod"), *file);
                          });
        }
        case StalkerEpisodeStyle::embedded: {
            // The session's hint comes first, then the reference's command, then a path built from
            // the VOD id; each is sent with the episode number.
            const auto hint = session_->seriesHints.constFind(stalkerVodSeriesId(ref.vodId()));
            if (hint != session_->seriesHints.constEnd() && !hint->cmd.isEmpty())
                return createLink(QStringLiteral("vod"), hint->cmd, number);
            const QString cmd = ref.cmd ? *ref.cmd : QStringLiteral("/media/") + ref.vodId() + QStringLiteral(".mpg");
            return createLink(QStringLiteral("vod"), cmd, number);
        }
    }
    return failUnavailable();
}

// Reads the first page and takes the first entry that yields a file: its command if that already
// has the file prefix, else a path from its id, so id 77 gives "/media/file_77.mpg". An entry with
// neither is skipped, and nothing is returned when none is left.
QFuture<std::optional<QString>> StalkerLinkResolver::firstFile(const QString& movieId, const QString& seasonId,
                                                               const QString& episodeId) {
    auto page = pager_->page(queryOf({{"type", QStringLiteral("vod")},
                                      {"action", QStringLiteral("get_ordered_list")},
                                      {"movie_id", movieId},
                                      {"season_id", seasonId},
                                      {"episode_id", episodeId},
                                      {"p", QStringLiteral("1")}}),
                             false);
    return thenOn(page, session_->client()->context(), [](QFuture<StalkerPage> done) -> std::optional<QString> {
        for (const StalkerJson& entry : done.result().items) {
            const QString cmd = stalkerText(entry.member("cmd").value());
            if (cmd.startsWith(QLatin1String("/media/file_"))) return cmd;
            const QString id = stalkerText(entry.member("id").value());
            if (!id.isEmpty()) return QStringLiteral("/media/file_") + id + QStringLiteral(".mpg");
        }
        return std::nullopt;
    });
}

QFuture<QString> StalkerLinkResolver::createLink(const QString& type, const QString& cmd, const QString& series) {
    // Only live requests carry the link check flag and "undefined" as storage; others send the
    // storage empty.
    const bool live = type == QLatin1String("itv");
    StalkerQuery query = queryOf({{"type", type},
                                  {"action", QStringLiteral("create_link")},
                                  {"cmd", cmd},
                                  {"series", series},
                                  {"forced_storage", live ? QStringLiteral("undefined") : QString()},
                                  {"disable_ad", QStringLiteral("1")},
                                  {"download", QStringLiteral("0")}});
    if (live) query.append({QStringLiteral("force_ch_link_check"), QStringLiteral("0")});
    auto self = shared_from_this();
    return thenOn(session_->client()->call(std::move(query), pager_->scope()), session_->client()->context(),
                  [self](QFuture<StalkerJson> done) { return pickStalkerLink(done.result(), self->endpoint()); });
}

}  // namespace oxlen
