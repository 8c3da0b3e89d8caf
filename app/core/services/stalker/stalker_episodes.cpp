/*
 * Lists the episodes of a series item, whose id tells how the portal stores it. A plain id goes to
 * module, which reads seasons with their episode numbers from one listing. An id with "vod-" goes
 * to tree, which asks for the seasons and then for the episodes of each, or to embedded, which
 * builds the list from numbers held in the video's own record. The session keeps what was learned
 * on the way: seriesHints lets a later load choose its route, and seasonCmds holds the command of
 * each module season. The loader must be owned by a shared_ptr, as its continuations keep it
 * alive.
 */
#include "core/services/stalker/stalker_episodes.h"

#include "core/services/stalker/stalker_fields.h"
#include "core/services/stalker/stalker_url.h"
#include "core/util/text_scan.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace oxlen {

namespace {

const QString kSeriesPrefix = QStringLiteral("stb-series-");

StalkerQuery queryOf(std::initializer_list<std::pair<const char*, QString>> pairs) {
    StalkerQuery out;
    for (const auto& [key, value] : pairs) out.append({QString::fromLatin1(key), value});
    return out;
}

// A number met before becomes one more than the largest so far, so that no two share an id.
class DistinctNumbers {
public:
    std::int64_t take(std::int64_t number) {
        // At the top of the range a repeat stays a repeat rather than overflow.
        if (used_.contains(number) && *largest_ < std::numeric_limits<std::int64_t>::max()) number = *largest_ + 1;
        used_.insert(number);
        largest_ = largest_ ? std::max(*largest_, number) : number;
        return number;
    }

private:
    QSet<std::int64_t> used_;
    std::optional<std::int64_t> largest_;
};

QString seasonGroup(std::int64_t season) {
    return QStringLiteral("Sezon %1").arg(season);
}

// Builds an episode under its series: the parent id ties it to the series item, and an episode
// without a picture of its own shows that of the series.
MediaItemPtr episodeItem(const MediaItemPtr& series, const QString& id, const QString& name, std::int64_t season,
                         const QString& url, const QString& image) {
    MediaItemData data;
    data.id = id;
    data.name = name;
    data.kind = MediaKind::episode;
    data.url = url;
    data.imageUrl = image.isEmpty() ? series->imageUrl() : image;
    data.group = seasonGroup(season);
    data.parentId = series->id();
    return makeItem(data);
}

// The episode number of an app reference, 0 when it has none.
std::int64_t episodeOf(const MediaItemPtr& item) {
    const auto ref = StalkerUrl::parse(item->url());
    return ref && ref->kind == QLatin1String("episode") ? ref->episode : 0;
}

// Joins the seasons into one list by rising number, so specials, being season 0, come first. The
// order of episodes within a season is left as it was given.
MediaList ordered(QList<std::pair<std::int64_t, MediaList>> seasons) {
    std::stable_sort(seasons.begin(), seasons.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    MediaList out;
    for (auto& [number, episodes] : seasons) out.insert(out.end(), episodes.begin(), episodes.end());
    return out;
}

// An empty command becomes no command at all, so that the episode address is built without one.
std::optional<QString> commandOf(const QString& cmd) {
    return cmd.isEmpty() ? std::nullopt : std::optional<QString>(cmd);
}

}  // namespace

QList<int> stalkerEpisodeNumbers(const StalkerJson& value) {
    QList<int> out;
    if (!value.array()) return out;
    QSet<int> seen;
    for (const StalkerJson& entry : value.entries()) {
        const auto number = stalkerInt(entry.value());
        // The range is tested before the number is narrowed to int. Entries that are no number,
        // below 1 or already seen are dropped, so [3, 1, 1, 0] gives 1 and 3.
        if (!number || *number < 1 || *number > INT_MAX || seen.contains(int(*number))) continue;
        seen.insert(int(*number));
        out.append(int(*number));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Tries the id, then the name, then the place in the list. An id "123:4" gives 4; without a usable
// colon part, "Season 12" gives 12; a record with neither gives its position counted from 1.
std::int64_t stalkerSeasonNumber(const StalkerJson& record, qsizetype position) {
    static const QRegularExpression specials(QStringLiteral("\\bspecials?\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digits(QStringLiteral("(\\d{1,3})"));
    const QString id = stalkerText(record.member("id").value());
    if (const qsizetype colon = id.lastIndexOf(u':'); colon >= 0) {
        const auto number = stalkerIntText(QStringView(id).mid(colon + 1));
        if (number && *number >= 0) return *number;
    }
    const auto map = record.object();
    const QString name = map ? stalkerFirstText(*map, {"name", "season_name"}) : QString();
    // Tested before the digits, so that "Specials 2" is season 0 and not season 2.
    if (specials.match(name).hasMatch()) return 0;
    if (const auto match = digits.match(name); match.hasMatch()) return match.captured(1).toLongLong();
    return position + 1;
}

QString stalkerEpisodeFallbackName(const QString& seriesName, std::int64_t season, std::int64_t episode) {
    // Numbers beyond the code's range get a plain episode name without series or season, so
    // episode 1000 becomes "Bölüm 1000".
    if (season < 0 || season > 99 || episode < 0 || episode > 999) return QStringLiteral("Bölüm %1").arg(episode);
    const QString code =
        QStringLiteral("S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
    const QString name = trimmedText(seriesName);
    return name.isEmpty() ? code : name + QLatin1String(" - ") + code;
}

StalkerEpisodesLoader::StalkerEpisodesLoader(std::shared_ptr<StalkerSession> session,
                                             std::shared_ptr<StalkerPager> pager)
    : session_(std::move(session)), pager_(std::move(pager)) {}

// The first of these fields with text wins. It is resolved against the endpoint of the connected
// client, or against an empty address when there is none.
QString StalkerEpisodesLoader::artwork(const StalkerJson& record) const {
    const auto map = record.object();
    if (!map) return {};
    const QString value = stalkerFirstText(*map, {"screenshot_uri", "cover", "poster"});
    return resolveStalkerImage(value.isEmpty() ? std::nullopt : std::optional<QString>(value),
                               session_->client()->endpoint().value_or(QUrl()));
}

// Splits the id by its prefixes: "stb-series-12" is module series 12 and "stb-series-vod-55" is
// video 55. An id without the first prefix, or with nothing after it, gives an empty list rather
// than an error.
QFuture<MediaList> StalkerEpisodesLoader::load(const MediaItemPtr& series) {
    const QString id = series->id();
    if (!id.startsWith(kSeriesPrefix)) return readyFuture(MediaList());
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    return thenOn(session_->client()->connect(pager_->scope()), context,
                  [self, series, id, context](QFuture<void> connected) -> QFuture<MediaList> {
                      // Rethrows the error of a failed connect, so that it reaches the caller's
                      // future and no listing is requested.
                      connected.waitForFinished();
                      const QString rest = id.mid(kSeriesPrefix.size());
                      if (rest.isEmpty()) return readyFuture(MediaList());
                      if (!rest.startsWith(QLatin1String("vod-"))) return self->module(series, rest);
                      const QString vodId = rest.mid(4);
                      if (vodId.isEmpty()) return readyFuture(MediaList());
                      // The hint is looked up after the connect and copied, because the
                      // continuations below outlive this lookup. Three cases follow: a hint that
                      // is no series needs no request, a hint that is one settles for the tree,
                      // and no hint tries the tree and then a search.
                      const auto known = self->session_->seriesHints.constFind(id);
                      const std::optional<StalkerVodSeriesHint> hint =
                          known == self->session_->seriesHints.constEnd() ? std::nullopt : std::optional(*known);
                      // The last resort for a video without a hint whose tree is empty. If the
                      // search finds nothing usable either, the series has no episodes.
                      auto embeddedOr = [self, series, vodId, context]() -> QFuture<MediaList> {
                          return thenOn(self->findEmbedded(series, vodId), context,
                                        [self, series, vodId](QFuture<std::optional<StalkerVodSeriesHint>> found) {
                                            const auto searched = found.result();
                                            if (!searched || searched->isSeries) return MediaList();
                                            return self->embedded(series, vodId, *searched);
                                        });
                      };
                      if (hint && !hint->isSeries) return readyFuture(self->embedded(series, vodId, *hint));
                      return thenOn(self->tree(series, vodId), context,
                                    [hint, embeddedOr](QFuture<MediaList> done) -> QFuture<MediaList> {
                                        MediaList episodes = done.result();
                                        // A flagged series with an empty tree has no episodes.
                                        if (!episodes.empty() || hint) return readyFuture(std::move(episodes));
                                        return embeddedOr();
                                    });
                  });
}

// The one listing behind both module and refreshSeasonCmds. Both number the seasons by position
// and repeats, so they have to see the same request.
QFuture<QList<StalkerJson>> StalkerEpisodesLoader::moduleSeasons(const QString& seriesId) {
    return pager_->pagedList(queryOf({{"type", QStringLiteral("series")},
                                      {"action", QStringLiteral("get_ordered_list")},
                                      {"movie_id", seriesId},
                                      {"sortby", QStringLiteral("added")}}),
                             false);
}

QFuture<MediaList> StalkerEpisodesLoader::module(const MediaItemPtr& series, const QString& seriesId) {
    auto self = shared_from_this();
    return thenOn(
        moduleSeasons(seriesId), session_->client()->context(),
        [self, series, seriesId](QFuture<QList<StalkerJson>> done) {
            const QList<StalkerJson> records = done.result();
            QList<std::pair<std::int64_t, MediaList>> seasons;
            DistinctNumbers seasonNumbers;
            for (qsizetype i = 0; i < records.size(); ++i) {
                const StalkerJson& record = records[i];
                // Two records claiming season 1 become seasons 1 and 2, which keeps their episode
                // ids and command keys apart.
                const std::int64_t season = seasonNumbers.take(stalkerSeasonNumber(record, i));
                const QString cmd = stalkerText(record.member("cmd").value());
                // The key is the series id and the season, such as "12:3". A record without a
                // command leaves an earlier entry in place.
                if (!cmd.isEmpty()) self->session_->seasonCmds.insert(seriesId + u':' + QString::number(season), cmd);
                const QString image = self->artwork(record);
                MediaList episodes;
                // Each number becomes one episode, all of them sharing the command and picture of
                // the season. A season without numbers adds nothing to the list.
                for (const int number : stalkerEpisodeNumbers(record.member("series"))) {
                    episodes.push_back(episodeItem(
                        series, stalkerEpisodeId(seriesId, int(season), number),
                        stalkerEpisodeFallbackName(series->name(), season, number), season,
                        StalkerUrl::episode(seriesId, int(season), number, StalkerEpisodeStyle::module, commandOf(cmd)),
                        image));
                }
                seasons.append({season, std::move(episodes)});
            }
            return ordered(std::move(seasons));
        });
}

// Fetches the season commands anew without building episodes. It has to number the seasons just as
// module does, since the keys must agree with the season numbers already written into episode
// addresses.
QFuture<void> StalkerEpisodesLoader::refreshSeasonCmds(const QString& seriesId) {
    auto self = shared_from_this();
    return thenOn(moduleSeasons(seriesId), session_->client()->context(),
                  [self, seriesId](QFuture<QList<StalkerJson>> done) {
                      const QList<StalkerJson> records = done.result();
                      DistinctNumbers seasonNumbers;
                      for (qsizetype i = 0; i < records.size(); ++i) {
                          const std::int64_t season = seasonNumbers.take(stalkerSeasonNumber(records[i], i));
                          const QString cmd = stalkerText(records[i].member("cmd").value());
                          if (!cmd.isEmpty())
                              self->session_->seasonCmds.insert(seriesId + u':' + QString::number(season), cmd);
                      }
                  });
}

// Loads in two steps: season and episode "0" ask for the seasons, then treeSeason runs for each of
// them at once. The results are gathered in one shared record, and the returned future finishes
// when the last season has reported.
QFuture<MediaList> StalkerEpisodesLoader::tree(const MediaItemPtr& series, const QString& vodId) {
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    auto seasons = pager_->pagedList(queryOf({{"type", QStringLiteral("vod")},
                                              {"action", QStringLiteral("get_ordered_list")},
                                              {"movie_id", vodId},
                                              {"season_id", QStringLiteral("0")},
                                              {"episode_id", QStringLiteral("0")}}),
                                     false);
    return thenOn(seasons, context, [self, series, vodId, context](QFuture<QList<StalkerJson>> done) {
        const QList<StalkerJson> records = done.result();
        // Held by a shared pointer, as it must live until the last continuation is done. Slots are
        // filled by index, so the order in which replies arrive does not matter. There is no lock:
        // the continuations all get the same context and must not run at the same time.
        struct Gather {
            QList<std::optional<Season>> seasons;
            std::exception_ptr error;
            int remaining = 0;
            QPromise<MediaList> promise;
        };
        auto gather = std::make_shared<Gather>();
        gather->promise.start();
        QFuture<MediaList> result = gather->promise.future();
        // Without seasons no continuation would run, and the promise has to be finished here.
        if (records.isEmpty()) {
            gather->promise.addResult(MediaList());
            gather->promise.finish();
            return result;
        }
        gather->seasons.resize(records.size());
        // Set to the full count before the first request starts, so that a season that finishes
        // early cannot bring it to zero while others are still to be started.
        gather->remaining = int(records.size());
        DistinctNumbers seasonNumbers;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const auto given = stalkerInt(records[i].member("season_number").value());
            // The portal's own season number is preferred; the id, name and position are the
            // fallback. Numbers are given out here in list order, before any reply can change it.
            const std::int64_t season = seasonNumbers.take(given ? *given : stalkerSeasonNumber(records[i], i));
            thenOn(self->treeSeason(series, vodId, records[i], season), context, [gather, i](QFuture<Season> loaded) {
                // A failed season throws from result(). It is caught so that the count still
                // drops, and the first error is kept.
                try {
                    gather->seasons[i] = loaded.result();
                } catch (...) {
                    if (!gather->error) gather->error = std::current_exception();
                }
                if (--gather->remaining > 0) return;
                // One failed season fails the whole list instead of returning it with a gap. This
                // also has to come before the slots are read, since a failed season leaves its
                // slot empty.
                if (gather->error) {
                    gather->promise.setException(gather->error);
                    gather->promise.finish();
                    return;
                }
                QList<std::pair<std::int64_t, MediaList>> pairs;
                for (auto& loadedSeason : gather->seasons)
                    pairs.append({loadedSeason->number, std::move(loadedSeason->episodes)});
                gather->promise.addResult(ordered(std::move(pairs)));
                gather->promise.finish();
            });
        }
        return result;
    });
}

// Lists one season of a video. The season id of the portal is used for the request and kept in
// each address, while the season number passed in is used for ids, names and order.
QFuture<StalkerEpisodesLoader::Season> StalkerEpisodesLoader::treeSeason(const MediaItemPtr& series,
                                                                         const QString& vodId,
                                                                         const StalkerJson& record,
                                                                         std::int64_t season) {
    const QString seasonId = stalkerText(record.member("id").value());
    auto self = shared_from_this();
    auto episodes = pager_->pagedList(queryOf({{"type", QStringLiteral("vod")},
                                               {"action", QStringLiteral("get_ordered_list")},
                                               {"movie_id", vodId},
                                               {"season_id", seasonId},
                                               {"episode_id", QStringLiteral("0")}}),
                                      false);
    return thenOn(
        episodes, session_->client()->context(),
        [self, series, vodId, seasonId, season](QFuture<QList<StalkerJson>> done) {
            static const QRegularExpression trailingNumber(QStringLiteral("(\\d{1,4})\\D*\\z"));
            const QList<StalkerJson> records = done.result();
            DistinctNumbers numbers;
            Season out;
            out.number = season;
            for (qsizetype k = 0; k < records.size(); ++k) {
                const StalkerJson& entry = records[k];
                const QString name = trimmedText(stalkerText(entry.member("name").value()));
                std::optional<std::int64_t> number = stalkerInt(entry.member("series_number").value());
                if (!number) {
                    // Falls back to the last run of digits in the name: "Episode 7 (HD)" gives 7
                    // and "S01E05" gives 5.
                    if (const auto m = trailingNumber.match(name); m.hasMatch()) number = m.captured(1).toLongLong();
                }
                // With no number in the field or the name, the place in the list counts, from 1. A
                // repeat moves past the largest number so far, which keeps the episode ids of the
                // season apart.
                const std::int64_t episode = numbers.take(number.value_or(k + 1));
                out.episodes.push_back(episodeItem(
                    series, stalkerVodEpisodeId(vodId, int(season), int(episode)),
                    name.isEmpty() ? stalkerEpisodeFallbackName(series->name(), season, episode) : name, season,
                    StalkerUrl::episode(QStringLiteral("vod-") + vodId, int(season), int(episode),
                                        StalkerEpisodeStyle::tree, std::nullopt, seasonId,
                                        stalkerText(entry.member("id").value())),
                    self->artwork(entry)));
            }
            // Sorted after the numbers are given out, because repeats are resolved in the portal's
            // order. The number is read back from each item's address.
            std::stable_sort(out.episodes.begin(), out.episodes.end(),
                             [](const auto& a, const auto& b) { return episodeOf(a) < episodeOf(b); });
            return out;
        });
}

// Looks for the video's own record by searching for its name, since that record carries the
// episode numbers. Just the first page is read; a video not on it counts as not found.
QFuture<std::optional<StalkerVodSeriesHint>> StalkerEpisodesLoader::findEmbedded(const MediaItemPtr& series,
                                                                                 const QString& vodId) {
    const QString name = trimmedText(series->name());
    if (name.isEmpty()) return readyFuture(std::optional<StalkerVodSeriesHint>());
    auto self = shared_from_this();
    auto page = pager_->page(queryOf({{"type", QStringLiteral("vod")},
                                      {"action", QStringLiteral("get_ordered_list")},
                                      {"category", QStringLiteral("*")},
                                      {"search", name},
                                      {"sortby", QStringLiteral("added")},
                                      {"p", QStringLiteral("1")}}),
                             false);
    return thenOn(page, session_->client()->context(),
                  [self, series, vodId](QFuture<StalkerPage> done) -> std::optional<StalkerVodSeriesHint> {
                      for (const StalkerJson& entry : done.result().items) {
                          // Several videos can answer to the same name, so the id decides.
                          if (stalkerText(entry.member("id").value()) != vodId) continue;
                          StalkerVodSeriesHint hint;
                          hint.episodes = stalkerEpisodeNumbers(entry.member("series"));
                          // The right record without episode numbers is a plain video: no hint is
                          // stored, and the search ends.
                          if (hint.episodes.isEmpty()) return std::nullopt;
                          hint.cmd = stalkerText(entry.member("cmd").value());
                          // Stored under the full item id, the key load looks up, so that a later
                          // load finds the hint without this search.
                          self->session_->seriesHints.insert(series->id(), hint);
                          return hint;
                      }
                      return std::nullopt;
                  });
}

// Makes the episodes from the hint alone, without a request. Such a video knows no seasons, so all
// episodes are put in season 1; they share the one command, and the empty picture makes each take
// that of the series.
MediaList StalkerEpisodesLoader::embedded(const MediaItemPtr& series, const QString& vodId,
                                          const StalkerVodSeriesHint& hint) const {
    QList<int> numbers = hint.episodes;
    std::sort(numbers.begin(), numbers.end());
    MediaList out;
    for (const int number : numbers) {
        out.push_back(episodeItem(series, stalkerEmbeddedEpisodeId(vodId, number),
                                  stalkerEpisodeFallbackName(series->name(), 1, number), 1,
                                  StalkerUrl::episode(QStringLiteral("vod-") + vodId, 1, number,
                                                      StalkerEpisodeStyle::embedded, commandOf(hint.cmd)),
                                  QString()));
    }
    return out;
}

}  // namespace oxlen
