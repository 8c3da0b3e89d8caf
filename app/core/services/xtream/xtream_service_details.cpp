// Series episodes, detail sheets, the bulk metadata lists and the cached series information.

#include "core/services/xtream/xtream_episodes.h"
#include "core/services/xtream/xtream_service.h"

#include <QSet>

#include <algorithm>

namespace oxlen {

namespace {

// Upper bound of series requests in flight for one fetch: 13 uncached ids go out as 6, 6 and 1,
// each batch waiting for the one before.
constexpr qsizetype kSeriesBatch = 6;

// Turns a throw from baseUri into a failed future, so that callers meet a bad server address in
// the same place as a failed request. `failed` is set only when the result is false.
template <class R>
bool baseOrFail(const QString& server, QUrl& base, QFuture<R>& failed) {
    try {
        base = XtreamTransport::baseUri(server);
        return true;
    } catch (...) {
        failed = failedFuture<R>(std::current_exception());
        return false;
    }
}

// Sets no cancel token, so a request built here cannot be cancelled once it is sent.
XtreamRequest action(const char* name, XtreamParams extra = {}) {
    XtreamRequest request;
    request.action = QString::fromLatin1(name);
    request.extra = std::move(extra);
    return request;
}

}  // namespace

// A reply that is missing or is no object counts as a series without episodes and gives an empty
// list. Request failures and a bad server address do fail the future.
QFuture<MediaList> XtreamService::loadSeriesEpisodes(const QString& server, const QString& username,
                                                     const QString& password, const QString& seriesId) {
    QUrl base;
    QFuture<MediaList> failed;
    if (!baseOrFail(server, base, failed)) return failed;
    return transport_.request<MediaList>(
        base, username, password, action("get_series_info", {{QStringLiteral("series_id"), seriesId}}),
        [seriesId](const std::optional<json::Element>& reply) -> MediaList {
            if (!reply || !reply->is_object()) return {};
            return xtream::parseSeriesEpisodes(json::field(*reply, "episodes"), seriesId);
        });
}

QFuture<XtreamDetails> XtreamService::loadDetails(const QString& server, const QString& username,
                                                  const QString& password, const QString& id, MediaKind kind) {
    QUrl base;
    QFuture<XtreamDetails> failed;
    if (!baseOrFail(server, base, failed)) return failed;
    // Every kind other than series takes the get_vod_info branch, live included.
    const XtreamRequest request = kind == MediaKind::series
                                      ? action("get_series_info", {{QStringLiteral("series_id"), id}})
                                      : action("get_vod_info", {{QStringLiteral("vod_id"), id}});
    return transport_.request<XtreamDetails>(base, username, password, request, &XtreamDetails::parse);
}

// This future does not report failure: a bad server address gives empty metadata, and a failed
// list leaves its own side empty while the other is still delivered.
QFuture<XtreamMetadata> XtreamService::fetchMetadata(const QString& server, const QString& username,
                                                     const QString& password) {
    QUrl base;
    try {
        base = XtreamTransport::baseUri(server);
    } catch (...) {
        return readyFuture(XtreamMetadata());
    }
    // Shared by both continuations. If they are dropped before both have run, the destructor
    // delivers empty metadata, so a waiting caller still gets a finished future with a value.
    struct State {
        QPromise<XtreamMetadata> promise;
        XtreamMetadata metadata;
        // Must match the number of entries in `sides`.
        int left = 2;
        bool finished = false;
        ~State() {
            if (!finished) {
                promise.addResult(XtreamMetadata());
                promise.finish();
            }
        }
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<XtreamMetadata> result = state->promise.future();
    auto settle = [state] {
        // The first reply just counts down; the second publishes both halves together, whichever
        // side came last.
        if (--state->left > 0) return;
        state->finished = true;
        state->promise.addResult(std::move(state->metadata));
        state->promise.finish();
    };
    const std::pair<const char*, MetadataKind> sides[] = {{"get_series", MetadataKind::series},
                                                          {"get_vod_streams", MetadataKind::vod}};
    for (const auto& [name, kind] : sides) {
        // The kind is copied into the lambdas because `sides` is a local array that is gone when
        // the reply arrives.
        auto list = transport_.request<QList<XtreamMetadataItem>>(
            base, username, password, action(name), [kind = kind](const std::optional<json::Element>& reply) {
                return xtream::parseMetadataList(reply, kind);
            });
        thenOn(list, context_.get(), [state, settle, kind = kind](QFuture<QList<XtreamMetadataItem>> done) {
            try {
                (kind == MetadataKind::series ? state->metadata.series : state->metadata.vod) = done.result();
            } catch (...) {
                // A failed side stays empty.
            }
            // Runs after success and failure alike; skipping it on failure would hold back the
            // side that did arrive.
            settle();
        });
    }
    return result;
}

// State of one fetchSeriesDetails call, kept alive by the continuations of the running batch.
// Cache hits go into `found` at once, while replies wait in `fetched` until the last batch has
// ended.
struct XtreamService::SeriesFetch {
    QUrl base;
    QString username;
    QString password;
    QString prefix;
    QStringList ids;      // the asked ids, once each, in order
    QStringList toFetch;  // those the cache did not answer
    std::function<bool()> isCancelled;
    QHash<QString, XtreamMetadataItem> found;
    std::vector<std::optional<XtreamMetadataItem>> fetched;  // by position in toFetch
    qsizetype batchLeft = 0;
    QPromise<XtreamSeriesInfoMap> promise;
    bool finished = false;

    // Walks `ids` instead of the hash, so the result follows the order asked. For 7, 3, 7, 9 the
    // ids are 7, 3, 9; if the request for 3 failed, the result holds 7 and 9.
    void finish() {
        if (finished) return;
        finished = true;
        XtreamSeriesInfoMap out;
        for (const QString& id : ids)
            if (const auto it = found.constFind(id); it != found.constEnd()) out.append({id, *it});
        promise.addResult(std::move(out));
        promise.finish();
    }
    // When the continuations are dropped early, the result is an empty map, even if some ids were
    // already found.
    ~SeriesFetch() {
        if (!finished) {
            finished = true;
            promise.addResult(XtreamSeriesInfoMap());
            promise.finish();
        }
    }
};

// Like fetchMetadata this ends with a value in every case; an id without information is simply
// absent from the map.
QFuture<XtreamSeriesInfoMap> XtreamService::fetchSeriesDetails(const QString& server, const QString& username,
                                                               const QString& password, const QStringList& seriesIds,
                                                               std::function<bool()> isCancelled) {
    if (seriesIds.isEmpty()) return readyFuture(XtreamSeriesInfoMap());
    auto fetch = std::make_shared<SeriesFetch>();
    try {
        fetch->base = XtreamTransport::baseUri(server);
    } catch (...) {
        // The promise is not started yet, so the destructor must leave it alone.
        fetch->finished = true;
        return readyFuture(XtreamSeriesInfoMap());
    }
    fetch->username = username;
    fetch->password = password;
    fetch->isCancelled = std::move(isCancelled);
    // The prefix is made from the normalized address and the user name. The password takes no
    // part, so cached entries are still found after it changes.
    fetch->prefix = XtreamSeriesDetailCache::keyPrefix(fetch->base.toString(QUrl::FullyEncoded), username);
    fetch->promise.start();
    QFuture<XtreamSeriesInfoMap> result = fetch->promise.future();

    // One moment for all lookups, so that every entry is judged against the same time.
    const QDateTime now = clock_->now();
    QSet<QString> seen;
    for (const QString& id : seriesIds) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        fetch->ids.append(id);
        if (auto hit = seriesDetailCache_.lookup(fetch->prefix + u'\n' + id, now))
            fetch->found.insert(id, *hit);
        else
            fetch->toFetch.append(id);
    }
    if (fetch->toFetch.isEmpty()) {
        fetch->finish();
        return result;
    }
    // Replies write by index in any order, so all places must exist before the first request goes
    // out.
    fetch->fetched.resize(static_cast<size_t>(fetch->toFetch.size()));
    fetchSeriesBatch(fetch, 0);
    return result;
}

// Sends the ids from position `from` on and calls itself with the end of the batch once each of
// them is settled. The call with nothing left to send fills the cache and finishes.
void XtreamService::fetchSeriesBatch(const std::shared_ptr<SeriesFetch>& fetch, qsizetype from) {
    const qsizetype total = fetch->toFetch.size();
    if (from >= total) {
        const QDateTime storedAt = clock_->now();
        for (qsizetype i = 0; i < total; ++i) {
            auto& item = fetch->fetched[static_cast<size_t>(i)];
            // No value means the request failed, was skipped by a cancel or held no usable
            // information. Such an id is neither cached nor returned, so a later call asks for it
            // again.
            if (!item) continue;
            const QString& id = fetch->toFetch[i];
            // The store has to come before the next line moves the item away.
            seriesDetailCache_.store(fetch->prefix + u'\n' + id, *item, storedAt);
            fetch->found.insert(id, std::move(*item));
        }
        return fetch->finish();
    }
    const qsizetype end = std::min(total, from + kSeriesBatch);
    // Set to the full batch size before the loop, because cancelled ids count down inside it.
    // Counting up while sending could reach zero early and start the next batch too soon.
    fetch->batchLeft = end - from;
    auto done = [this, fetch, end] {
        if (--fetch->batchLeft == 0) fetchSeriesBatch(fetch, end);
    };
    for (qsizetype i = from; i < end; ++i) {
        bool cancelled = false;
        try {
            // Asked before each request, not during one: replies already on their way are still
            // kept and cached after a cancel. A callback that throws counts as cancelled.
            cancelled = fetch->isCancelled && fetch->isCancelled();
        } catch (...) {
            cancelled = true;
        }
        if (cancelled) {
            // A skipped id must count too, or the batch would never end. When all are cancelled,
            // the remaining batches run through without sending anything.
            done();
            continue;
        }
        const QString id = fetch->toFetch[i];
        auto info = transport_.request<std::optional<XtreamMetadataItem>>(
            fetch->base, fetch->username, fetch->password,
            action("get_series_info", {{QStringLiteral("series_id"), id}}),
            [id](const std::optional<json::Element>& reply) { return xtream::parseSeriesInfo(reply, id); });
        thenOn(info, context_.get(), [fetch, done, i](QFuture<std::optional<XtreamMetadataItem>> reply) {
            try {
                fetch->fetched[static_cast<size_t>(i)] = reply.result();
            } catch (...) {
                // A failed request leaves the id missing, and not cached.
            }
            done();
        });
    }
}

}  // namespace oxlen
