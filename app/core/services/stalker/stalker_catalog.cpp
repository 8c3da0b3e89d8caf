#include "core/services/stalker/stalker_catalog.h"

#include "core/models/media_json.h"
#include "core/services/stalker/stalker_fields.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_fields.h"

#include <QHash>
#include <QSet>

namespace oxlen {

namespace {

// A settled result: its value or its error; never fails itself.
template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
QFuture<Outcome<T>> capture(QFuture<T> pending, QObject* context) {
    return thenOn(pending, context, [](QFuture<T> done) {
        Outcome<T> out;
        try {
            out.value = done.result();
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
}

bool isCancelled(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const StalkerCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

bool isLoginRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e.code() == QLatin1String("sourceStbAccountBlocked") ||
               e.code() == QLatin1String("sourceStbMacRejected");
    } catch (...) {
    }
    return false;
}

}  // namespace

bool stalkerLiveNeedsLink(const StalkerJson& channel, const QString& cmd) {
    const auto map = channel.object();
    if (!map) return true;
    const auto temporary = json::field(*map, "use_http_tmp_link");
    const auto balanced = json::field(*map, "use_load_balancing");
    if (!temporary && !balanced) return true;
    if (xtream::authAccepted(temporary) || xtream::authAccepted(balanced)) return true;
    return !isDirectStalkerStream(stripStalkerSolution(cmd));
}

MediaItemPtr stalkerChannelItem(const StalkerJson& channel, const QUrl& endpoint, const QString& group,
                                StalkerSession& session) {
    const QString id = stalkerText(channel.member("id").value());
    const QString cmd = stalkerText(channel.member("cmd").value());
    if (!cmd.isEmpty()) session.liveLinks.insert(id, StalkerLiveLink{cmd, stalkerLiveNeedsLink(channel, cmd)});
    MediaItemData data;
    data.id = stalkerLiveId(id);
    const auto map = channel.object();
    data.name = map ? stalkerFirstText(*map, {"name"}) : QString();
    if (data.name.isEmpty()) data.name = kUnnamed;
    data.kind = MediaKind::live;
    data.url = StalkerUrl::live(id, cmd.isEmpty() ? std::nullopt : std::optional<QString>(cmd));
    data.imageUrl = resolveStalkerImage(json::stringValue(channel.member("logo").value()), endpoint);
    data.group = group;
    data.channelNumber = channelNumberFromJson(channel.member("number").value());
    return makeItem(data);
}

StalkerCatalogLoader::StalkerCatalogLoader(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager,
                                           StalkerLoadMode mode)
    : session_(std::move(session)), pager_(std::move(pager)), mode_(mode) {}

QFuture<StalkerCatalog> StalkerCatalogLoader::loadLivePhase() {
    auto self = shared_from_this();
    auto client = session_->client();
    QObject* context = client->context();
    const StalkerCancelScope scope = pager_->scope();
    return thenOn(client->connect(scope), context, [self, client, context, scope](QFuture<void> connected) {
        connected.waitForFinished();
        // The expiry takes its slot first; it is not counted and not retried.
        auto expiry = capture(self->pager_->pool()->run<std::optional<QDateTime>>(
                                  [client, scope] { return client->expiry(scope); }, context),
                              context);
        auto live = capture(self->loadLive(), context);
        return thenOn(live, context, [self, client, context, scope, expiry](QFuture<Outcome<MediaList>> liveDone) {
            const Outcome<MediaList> liveOutcome = liveDone.result();
            return thenOn(
                expiry, context,
                [self, client, scope, liveOutcome](QFuture<Outcome<std::optional<QDateTime>>> expiryDone) {
                    const auto expiryOutcome = expiryDone.result();
                    if (scope.cancelled() || isCancelled(liveOutcome.error) || isCancelled(expiryOutcome.error))
                        throw StalkerCancelled();
                    StalkerCatalog catalog;
                    if (liveOutcome.error) {
                        if (self->mode_ == StalkerLoadMode::strict || isLoginRefusal(liveOutcome.error))
                            std::rethrow_exception(liveOutcome.error);
                        catalog.missingKinds = {MediaKind::live};
                    } else {
                        catalog.items = *liveOutcome.value;
                    }
                    catalog.endpoint = client->endpointText();
                    if (expiryOutcome.value) catalog.expiry = *expiryOutcome.value;
                    return catalog;
                });
        });
    });
}

struct StalkerCatalogLoader::Live {
    QUrl endpoint;
    QList<StalkerCategory> genres;
    QList<StalkerCategory> walked;
    // Channels with the title of the genre they were walked under (none for the full list).
    QList<QPair<StalkerJson, std::optional<QString>>> rows;
    QPromise<MediaList> promise;

    void fail(std::exception_ptr error) {
        promise.setException(std::move(error));
        promise.finish();
    }
};

QFuture<MediaList> StalkerCatalogLoader::loadLive() {
    auto live = std::make_shared<Live>();
    live->promise.start();
    QFuture<MediaList> result = live->promise.future();
    live->endpoint = session_->client()->endpoint().value_or(QUrl());
    QObject* context = session_->client()->context();
    auto genres = capture(pager_->call({{QStringLiteral("type"), QStringLiteral("itv")},
                                        {QStringLiteral("action"), QStringLiteral("get_genres")}}),
                          context);
    auto full = capture(pager_->call({{QStringLiteral("type"), QStringLiteral("itv")},
                                      {QStringLiteral("action"), QStringLiteral("get_all_channels")}}),
                        context);
    auto self = shared_from_this();
    thenOn(genres, context, [self, live, full, context](QFuture<Outcome<StalkerJson>> genresDone) {
        const auto genreOutcome = genresDone.result();
        thenOn(full, context, [self, live, genreOutcome](QFuture<Outcome<StalkerJson>> fullDone) {
            const auto fullOutcome = fullDone.result();
            if (isCancelled(genreOutcome.error)) return live->fail(genreOutcome.error);
            if (isCancelled(fullOutcome.error)) return live->fail(fullOutcome.error);
            // A failed genre list is no error: the channels then go without genre titles.
            if (genreOutcome.value) live->genres = stalkerCategories(genreOutcome.value->value());
            const QList<StalkerJson> channels =
                fullOutcome.value ? StalkerPage::parse(*fullOutcome.value).items : QList<StalkerJson>();
            if (!channels.isEmpty()) {
                QSet<QString> present;
                for (const StalkerJson& channel : channels) {
                    present.insert(stalkerText(channel.member("tv_genre_id").value()));
                    live->rows.append({channel, std::nullopt});
                }
                for (const StalkerCategory& genre : live->genres)
                    if (genre.censored || !present.contains(genre.id)) live->walked.append(genre);
            } else {
                if (live->genres.isEmpty() && fullOutcome.error) return live->fail(fullOutcome.error);
                live->walked = live->genres;
            }
            self->walkGenres(live);
        });
    });
    return result;
}

void StalkerCatalogLoader::walkGenres(const std::shared_ptr<Live>& live) {
    if (live->walked.isEmpty()) return finishLive(live);
    struct Walks {
        QList<Outcome<QList<StalkerJson>>> lists;
        int remaining = 0;
    };
    auto walks = std::make_shared<Walks>();
    walks->lists.resize(live->walked.size());
    walks->remaining = int(live->walked.size());
    auto self = shared_from_this();
    QObject* context = session_->client()->context();
    for (qsizetype i = 0; i < live->walked.size(); ++i) {
        const StalkerQuery query{{QStringLiteral("type"), QStringLiteral("itv")},
                                 {QStringLiteral("action"), QStringLiteral("get_ordered_list")},
                                 {QStringLiteral("genre"), live->walked[i].id},
                                 {QStringLiteral("force_ch_link_check"), QString()},
                                 {QStringLiteral("fav"), QStringLiteral("0")},
                                 {QStringLiteral("sortby"), QStringLiteral("number")},
                                 {QStringLiteral("hd"), QStringLiteral("0")}};
        thenOn(capture(pager_->pagedList(query), context), context,
               [self, live, walks, i](QFuture<Outcome<QList<StalkerJson>>> done) {
                   walks->lists[i] = done.result();
                   if (--walks->remaining > 0) return;
                   for (const auto& outcome : walks->lists)
                       if (outcome.error) return live->fail(outcome.error);
                   for (qsizetype g = 0; g < walks->lists.size(); ++g) {
                       for (const StalkerJson& channel : *walks->lists[g].value)
                           live->rows.append({channel, live->walked[g].title});
                   }
                   self->finishLive(live);
               });
    }
}

void StalkerCatalogLoader::finishLive(const std::shared_ptr<Live>& live) {
    QHash<QString, QString> titles;
    for (const StalkerCategory& genre : live->genres) titles.insert(genre.id, genre.title);
    MediaList items;
    items.reserve(std::size_t(live->rows.size()));
    QSet<QString> seen;
    for (const auto& [channel, walkedTitle] : live->rows) {
        const QString id = stalkerText(channel.member("id").value());
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        const QString genreId = stalkerText(channel.member("tv_genre_id").value());
        QString group = titles.contains(genreId) ? titles.value(genreId) : walkedTitle.value_or(QString());
        if (group.isEmpty()) group = kOtherGroup;
        items.push_back(stalkerChannelItem(channel, live->endpoint, group, *session_));
    }
    live->promise.addResult(std::move(items));
    live->promise.finish();
}

}  // namespace oxlen
