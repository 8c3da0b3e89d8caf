#include "core/services/stalker/stalker_service.h"

#include "core/services/stalker/stalker_url.h"

#include <algorithm>
#include <stdexcept>

namespace oxlen {

StalkerService::StalkerService(StalkerServiceOptions options)
    : options_(options), context_(std::make_unique<QObject>()) {
    if (!options_.client || !options_.timers || !options_.clock)
        throw std::invalid_argument("StalkerService needs an HTTP client, timers and a clock");
}

StalkerService::~StalkerService() {
    // In-flight work ends with the context; the sessions go after it.
    context_.reset();
    sessions_.clear();
}

std::shared_ptr<StalkerSession> StalkerService::newSession(const StalkerAccount& account) {
    const int offset = options_.clock->now().toLocalTime().offsetFromUtc();
    auto client = std::make_shared<StalkerClient>(account, *options_.client,
                                                  options_.requestTimers ? *options_.requestTimers : *options_.timers,
                                                  context_.get(), offset, options_.limits);
    return std::make_shared<StalkerSession>(std::move(client));
}

void StalkerService::store(const QString& profileId, std::shared_ptr<StalkerSession> session) {
    for (auto& entry : sessions_) {
        if (entry.first == profileId) {
            entry.second = std::move(session);
            return;
        }
    }
    sessions_.append({profileId, std::move(session)});
}

std::shared_ptr<StalkerSession> StalkerService::session(const QString& profileId) const {
    for (const auto& entry : sessions_)
        if (entry.first == profileId) return entry.second;
    return nullptr;
}

std::shared_ptr<StalkerSession> StalkerService::sessionFor(const QString& profileId, const StalkerAccount& account) {
    if (auto existing = session(profileId); existing && existing->client()->matches(account)) return existing;
    auto fresh = newSession(account);
    store(profileId, fresh);
    return fresh;
}

QFuture<StalkerCatalog> StalkerService::load(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                             StalkerPager::Progress onProgress, const QString& profileId) {
    auto session = sessionFor(profileId, account);
    auto loader = std::make_shared<StalkerCatalogLoader>(session, pager(session, cancel, std::move(onProgress)),
                                                         StalkerLoadMode::strict);
    return loader->loadLivePhase();
}

QFuture<StalkerCatalog> StalkerService::loadLiveForAdd(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                                       const QString& profileId) {
    auto session = newSession(account);
    store(profileId, session);
    auto loader = std::make_shared<StalkerCatalogLoader>(session, pager(session, cancel), StalkerLoadMode::add);
    return loader->loadLivePhase();
}

QFuture<MediaList> StalkerService::loadEpisodes(const StalkerAccount& account, const QString& profileId,
                                                const MediaItemPtr& series) {
    auto session = sessionFor(profileId, account);
    return std::make_shared<StalkerEpisodesLoader>(session, pager(session, std::nullopt))->load(series);
}

std::shared_ptr<StalkerVodLoader> StalkerService::vodLoader(const std::shared_ptr<StalkerSession>& session,
                                                            const std::optional<CancelToken>& cancel) {
    auto requests =
        std::make_shared<StalkerPager>(session->client(), StalkerCancelScope(cancel),
                                       session->vodPool(options_.maxConcurrent), *options_.timers, options_.retryDelay);
    return std::make_shared<StalkerVodLoader>(session, std::move(requests));
}

QFuture<StalkerVodSection> StalkerService::loadVodSection(const StalkerAccount& account,
                                                          std::optional<CancelToken> cancel, MediaKind kind,
                                                          const QString& profileId) {
    auto session = sessionFor(profileId, account);
    return vodLoader(session, cancel)->section(kind);
}

QFuture<StalkerVodPage> StalkerService::loadVodPage(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                                    const QString& categoryId, const std::optional<QString>& group,
                                                    int pageNumber, const QString& profileId,
                                                    const std::optional<QString>& search,
                                                    const QHash<QString, QString>& titles, const QString& portalType) {
    auto session = sessionFor(profileId, account);
    return vodLoader(session, cancel)->page(categoryId, pageNumber, titles, portalType, group, search);
}

QFuture<QString> StalkerService::resolve(const StalkerAccount& account, const QString& profileId,
                                         const QString& reference) {
    auto session = sessionFor(profileId, account);
    auto requests = pager(session, std::nullopt);
    auto resolver = std::make_shared<StalkerLinkResolver>(
        session, requests, [session, requests] { return stalkerRefetchLive(session, requests); });
    return resolver->resolve(reference);
}

QFuture<std::optional<QDateTime>> StalkerService::checkConnection(const StalkerAccount& account,
                                                                  const QString& profileId,
                                                                  std::optional<CancelToken> cancel) {
    auto session = sessionFor(profileId, account);
    const StalkerCancelScope scope(cancel);
    auto client = session->client();
    return thenOn(client->reconnect(scope), context_.get(), [client, scope](QFuture<void> done) {
        done.waitForFinished();
        return client->expiry(scope);
    });
}

void StalkerService::dropSession(const QString& profileId) {
    sessions_.removeIf([&](const auto& entry) { return entry.first == profileId; });
}

void StalkerService::dropAllSessions() {
    sessions_.clear();
}

std::shared_ptr<StalkerPager> StalkerService::pager(const std::shared_ptr<StalkerSession>& session,
                                                    const std::optional<CancelToken>& cancel,
                                                    StalkerPager::Progress onProgress) {
    return std::make_shared<StalkerPager>(session->client(), StalkerCancelScope(cancel),
                                          std::make_shared<StalkerPool>(options_.maxConcurrent), *options_.timers,
                                          options_.retryDelay, std::move(onProgress));
}

MediaHeaders stalkerMediaHeaders(const MediaItem& item) {
    MediaHeaders headers = item.httpHeaders();
    if (!StalkerUrl::isStalkerUrl(item.url())) return headers;
    auto isUserAgent = [](const QPair<QString, QString>& pair) {
        return pair.first.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0;
    };
    const auto first = std::find_if(headers.begin(), headers.end(), isUserAgent);
    if (first == headers.end()) {
        headers.append({QStringLiteral("User-Agent"), kStalkerUserAgent});
        return headers;
    }
    // In the place of the item's own.
    const qsizetype at = first - headers.begin();
    headers.removeIf(isUserAgent);
    headers.insert(at, {QStringLiteral("User-Agent"), kStalkerUserAgent});
    return headers;
}

}  // namespace oxlen
