/*
 * Turns portal category and list replies into catalog items, and settles which portal type,
 * "series" or "vod", supplies the series. section() connects, then chains the category request and
 * page 1 of category "*"; for series it falls back to the VOD list when the series module is
 * unavailable or yields no categories or no ids. page() sends one list request, and read()
 * converts the reply while filling movieCmds and seriesHints on the shared session. Continuations
 * hold the loader through shared_from_this(), so it must already be owned by a shared_ptr when a
 * request starts.
 */
#include "core/services/stalker/stalker_vod_pages.h"

#include "core/services/stalker/stalker_fields.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_fields.h"

#include <QSet>

namespace oxlen {

namespace {

StalkerQuery queryOf(std::initializer_list<std::pair<const char*, QString>> pairs) {
    StalkerQuery out;
    for (const auto& [key, value] : pairs) out.append({QString::fromLatin1(key), value});
    return out;
}

// Maps empty text to nothing, so a missing image or play command reaches the address functions as
// an absent value, not as an empty string.
std::optional<QString> textOrNone(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The one hint of every entry the portal flags as a series.
const StalkerVodSeriesHint kFlaggedSeries{true, {}, QString()};

MediaItemPtr metadataItem(const StalkerJson& entry, const QUrl& endpoint, const QString& group, const QString& id,
                          MediaKind kind, const QString& url) {
    // Dereferenced without a test, so the entry must be a JSON object; read() gets here only after
    // finding a non-empty "id" member in it.
    const json::Object record = *entry.object();
    MediaItemData data;
    data.id = id;
    data.kind = kind;
    data.url = url;
    data.group = group;
    data.name = stalkerFirstText(record, {"name", "o_name"});
    if (data.name.isEmpty()) data.name = kUnnamed;
    data.imageUrl = resolveStalkerImage(
        textOrNone(stalkerFirstText(record, {"screenshot_uri", "cover", "poster", "cover_big", "logo"})), endpoint);
    data.description = stalkerFirstText(record, {"description", "plot"});
    data.year = stalkerYear(record);
    data.genre = stalkerFirstText(record, {"genres_str", "genre"});
    data.rating = stalkerRating(record);
    data.director = stalkerFirstText(record, {"director"});
    data.cast = stalkerFirstText(record, {"actors", "cast"});
    // A series item keeps the default duration, even when its entry has a "time" or "duration"
    // field.
    if (kind == MediaKind::movie) data.duration = stalkerDuration(stalkerFirstText(record, {"time", "duration"}));
    return makeItem(data);
}

// An exception_ptr can't be inspected directly, so it is rethrown here to recover its type.
// Anything but a SourceError gives false, which makes the callers pass it on.
bool isModuleUnavailable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return isStalkerModuleUnavailable(e);
    } catch (...) {
    }
    return false;
}

// Wider than isModuleUnavailable(): a SourceError of whatever code counts, including throttling
// and timeouts.
bool isSourceError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

QList<StalkerVodCategory> stalkerVodCategories(const StalkerJson& reply) {
    QList<StalkerVodCategory> out;
    for (const StalkerCategory& category : stalkerCategories(reply.value()))
        out.append({category.id, category.title.isEmpty() ? kOtherGroup : category.title});
    return out;
}

QHash<QString, QString> stalkerVodTitles(const QList<StalkerVodCategory>& categories) {
    QHash<QString, QString> out;
    // With a repeated id the last title wins here, while the category list itself keeps both
    // entries.
    for (const auto& category : categories) out.insert(category.id, category.title);
    return out;
}

QList<int> stalkerVodEpisodeNumbers(const StalkerJson& value) {
    QList<int> out;
    QSet<int> seen;
    for (const StalkerJson& entry : value.entries()) {
        const auto number = stalkerInt(entry.value());
        // The range is tested before the cast to int, so a larger number is dropped instead of
        // wrapping. Values 3, 0, 3, 5 give 3, 5.
        if (!number || *number < 1 || *number > INT_MAX || seen.contains(int(*number))) continue;
        seen.insert(int(*number));
        out.append(int(*number));
    }
    return out;
}

bool isStalkerModuleUnavailable(const SourceError& error) {
    if (error.code() == QLatin1String("sourceStbAccountBlocked")) return true;
    // Throttling is ruled out before the status is looked at, so a throttled reply with a 4xx
    // status still doesn't count as a missing module.
    if (error.code() != QLatin1String("sourceServerUnreachable") || error.detail() == SourceErrorDetail::throttled)
        return false;
    // A status decides alone: 404 gives true, 503 gives false. Without one, only a failure that is
    // neither retryable nor a timeout counts, because a passing outage must not switch the series
    // to the VOD list.
    if (const auto status = error.statusCode()) return *status >= 400 && *status <= 499;
    return !error.retryable() && !error.timedOut();
}

StalkerVodLoader::StalkerVodLoader(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager)
    : session_(std::move(session)), pager_(std::move(pager)) {}

QFuture<StalkerVodSection> StalkerVodLoader::section(MediaKind kind) {
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    return thenOn(
        session_->client()->connect(pager_->scope()), context,
        [self, kind, context](QFuture<void> connected) -> QFuture<StalkerVodSection> {
            // Rethrows a failed connection; a QFuture<void> has no result() that would do it, and
            // without this line the requests would go out regardless.
            connected.waitForFinished();
            if (kind == MediaKind::series) return self->series();
            return thenOn(self->categories(), context, [self, context](QFuture<QList<StalkerVodCategory>> done) {
                // result() rethrows, so a failed category request fails the whole movie section,
                // unlike in seriesFromVod().
                const QList<StalkerVodCategory> categories = done.result();
                const auto titles = stalkerVodTitles(categories);
                return thenOn(self->page(QStringLiteral("*"), 1, titles, QStringLiteral("vod")), context,
                              [categories, titles](QFuture<StalkerVodPage> first) {
                                  return StalkerVodSection{QStringLiteral("vod"), categories, titles, first.result()};
                              });
            });
        });
}

QFuture<QList<StalkerVodCategory>> StalkerVodLoader::categories() {
    return thenOn(
        pager_->call(queryOf({{"type", QStringLiteral("vod")}, {"action", QStringLiteral("get_categories")}})),
        session_->client()->context(), [](QFuture<StalkerJson> done) { return stalkerVodCategories(done.result()); });
}

QFuture<StalkerVodSection> StalkerVodLoader::series() {
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    auto call = pager_->call(
        queryOf({{"type", QStringLiteral("series")}, {"action", QStringLiteral("get_categories")}}), false);
    return thenOn(call, context, [self, context](QFuture<StalkerJson> done) -> QFuture<StalkerVodSection> {
        QList<StalkerVodCategory> categories;
        try {
            const StalkerJson reply = done.result();
            // A reply that is no array leaves the list empty and so takes the same fallback as an
            // unavailable module.
            if (reply.array()) categories = stalkerVodCategories(reply);
        } catch (...) {
            // Other failures, such as a 503, must reach the caller; swallowing them would show VOD
            // series for a portal whose series module is only down for the moment.
            if (!isModuleUnavailable(std::current_exception())) throw;
        }
        if (categories.isEmpty()) return self->seriesFromVod();
        const auto titles = stalkerVodTitles(categories);
        return thenOn(self->page(QStringLiteral("*"), 1, titles, QStringLiteral("series")), context,
                      [self, categories, titles](QFuture<StalkerVodPage> first) -> QFuture<StalkerVodSection> {
                          try {
                              StalkerVodPage page = first.result();
                              // Categories alone don't settle the matter: the module is used only
                              // if its first page has at least one id. Otherwise control leaves
                              // the try block and reaches the fallback below.
                              if (!page.ids.isEmpty())
                                  return readyFuture(
                                      StalkerVodSection{QStringLiteral("series"), categories, titles, std::move(page)});
                          } catch (...) {
                              if (!isModuleUnavailable(std::current_exception())) throw;
                          }
                          return self->seriesFromVod();
                      });
    });
}

// Portals without a series module keep their series among the VOD entries.
QFuture<StalkerVodSection> StalkerVodLoader::seriesFromVod() {
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    return thenOn(categories(), context, [self, context](QFuture<QList<StalkerVodCategory>> done) {
        QHash<QString, QString> titles;
        try {
            titles = stalkerVodTitles(done.result());
        } catch (...) {
            // The titles only label items, so a SourceError is tolerated here: the map stays empty
            // and the items land in kOtherGroup. Other exceptions still end the request.
            if (!isSourceError(std::current_exception())) throw;
        }
        return thenOn(self->page(QStringLiteral("*"), 1, titles, QStringLiteral("vod")), context,
                      [titles](QFuture<StalkerVodPage> first) {
                          // The category list is left empty even when the request succeeded; the
                          // titles still go along for labelling. The type "vod" makes later pages
                          // come from the same list, and the page may hold movies beside the
                          // series.
                          return StalkerVodSection{QStringLiteral("vod"), {}, titles, first.result()};
                      });
    });
}

QFuture<StalkerVodPage> StalkerVodLoader::page(const QString& category, int pageNumber,
                                               const QHash<QString, QString>& titles, const QString& portalType,
                                               const std::optional<QString>& group,
                                               const std::optional<QString>& search) {
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    StalkerQuery query =
        queryOf({{"type", portalType}, {"action", QStringLiteral("get_ordered_list")}, {"category", category}});
    if (search) query.append({QStringLiteral("search"), *search});
    query.append({QStringLiteral("sortby"), QStringLiteral("added")});
    query.append({QStringLiteral("p"), QString::number(pageNumber)});
    // False for the series list, matching the argument series() passes with its category call.
    const bool falseIsAuthFailure = portalType != QLatin1String("series");
    // Connecting comes first for each page, also when section() has just done it, since page() can
    // be called on its own and read() takes the endpoint from the client.
    return thenOn(session_->client()->connect(pager_->scope()), context,
                  [self, query, falseIsAuthFailure, titles, portalType, group, context](QFuture<void> connected) {
                      connected.waitForFinished();
                      return thenOn(self->pager_->page(query, falseIsAuthFailure), context,
                                    [self, titles, portalType, group](QFuture<StalkerPage> done) {
                                        return self->read(done.result(), titles, portalType, group);
                                    });
                  });
}

StalkerVodPage StalkerVodLoader::read(const StalkerPage& page, const QHash<QString, QString>& titles,
                                      const QString& portalType, const std::optional<QString>& group) {
    const QUrl endpoint = session_->client()->endpoint().value_or(QUrl());
    StalkerVodPage out;
    QSet<QString> seen;
    for (const StalkerJson& entry : page.items) {
        const QString id = stalkerText(entry.member("id").value());
        if (id.isEmpty()) continue;
        // Recorded before the duplicate test: ids 7, 7, 9 give three ids but two items, the first
        // entry for 7 being the one converted.
        out.ids.append(id);
        if (seen.contains(id)) continue;
        seen.insert(id);
        // A given group overrides the entry's own category; an empty group, like an unknown
        // category id, ends up as kOtherGroup.
        QString title = group ? *group : titles.value(stalkerText(entry.member("category_id").value()));
        if (title.isEmpty()) title = kOtherGroup;
        // Entries of the series module are series without further tests and leave no hint in the
        // session.
        if (portalType == QLatin1String("series")) {
            out.series.push_back(
                metadataItem(entry, endpoint, title, stalkerSeriesId(id), MediaKind::series, QString()));
            continue;
        }
        const QList<int> episodes = stalkerVodEpisodeNumbers(entry.member("series"));
        const bool flagged = xtream::authAccepted(entry.member("is_series").value());
        // Either sign makes a VOD entry a series. An unflagged entry with episodes 1 and 2 stores
        // the hint {false, [1, 2], cmd}; a flagged one stores the shared hint, dropping its
        // episode list and command.
        if (flagged || !episodes.isEmpty()) {
            const QString itemId = stalkerVodSeriesId(id);
            session_->seriesHints.insert(
                itemId, flagged ? kFlaggedSeries
                                : StalkerVodSeriesHint{false, episodes, stalkerText(entry.member("cmd").value())});
            out.series.push_back(metadataItem(entry, endpoint, title, itemId, MediaKind::series, QString()));
            continue;
        }
        const QString cmd = stalkerText(entry.member("cmd").value());
        // Keyed by the bare portal id, whereas the hints use the item id. An empty command leaves
        // an earlier one in place. The session copy matters because the movie's reference carries
        // a command only when it is plainly safe.
        if (!cmd.isEmpty()) session_->movieCmds.insert(id, cmd);
        const bool files = stalkerInt(entry.member("has_files").value()).value_or(0) > 0;
        out.movies.push_back(metadataItem(entry, endpoint, title, stalkerMovieId(id), MediaKind::movie,
                                          StalkerUrl::movie(id, textOrNone(cmd), files)));
    }
    out.pageCount = page.pageCount();
    return out;
}

}  // namespace oxlen
