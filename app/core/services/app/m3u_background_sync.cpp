/*
 * Runs two follow-up tasks for an active M3U source, both beginning with a read of its stored
 * address. One fetches the account data of the panel found in that address and hands it to the
 * source refresh. The other fetches panel metadata, normalises the changed list, applies it to the
 * catalog index, notifies and then saves. Both carry one ownership test and ask it again after
 * their reads and fetches, so a source switch or a busy session ends them quietly. Failures end in
 * a log entry instead of reaching the caller.
 */
#include "core/services/app/m3u_background_sync.h"

#include "core/services/app/app_core.h"
#include "core/services/app/source_refresh.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/library/catalog_index.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/m3u_enrichment.h"
#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <algorithm>

namespace oxlen {

namespace {

// The enrichment gave back every item as it was.
bool unchanged(const MediaList& before, const MediaList& after) {
    // The sizes are compared first because std::equal takes only the start of the second list and
    // would read past its end if that list were shorter.
    return before.size() == after.size() && std::equal(before.begin(), before.end(), after.begin());
}

}  // namespace

M3uBackgroundSync::M3uBackgroundSync(AppCore& core, SourceRefresh& refresh) : c_(core), refresh_(refresh) {}

namespace {

// The stamp alone does not suffice: a busy session also fails the test, so a background task gives
// way to any running operation. The profile is tested before its type is read.
bool ownsActive(const AppSession& s, const OperationStamp& stamp) {
    return s.isCurrent(stamp) && s.profile() && s.profile()->type == PlaylistType::m3u && !s.busy();
}

// The owner test as the stores keep it: it may be asked after this object is gone.
std::function<bool()> ownerTest(const AppSession& s, const OperationStamp& stamp) {
    // Captures the session's address and a copy of the stamp, never the sync object, so only the
    // session has to outlive the test.
    return [s = &s, stamp] { return ownsActive(*s, stamp); };
}

}  // namespace

bool M3uBackgroundSync::ownsActiveM3u(const OperationStamp& stamp) const {
    return ownsActive(c_.session(), stamp);
}

QFuture<void> M3uBackgroundSync::complete(const OperationStamp& stamp, MediaList items) {
    // Shared from here on: a large list is never copied on the way.
    QFuture<void> enriched = enrich(stamp, std::make_shared<const MediaList>(std::move(items)));
    // Started without waiting for the enrichment, so both run side by side. The future returned
    // below ends with the later of the two, whichever that is.
    QFuture<void> synced = syncAccount(stamp);
    return thenOn(enriched, &context_, [synced](QFuture<void>) { return synced; });
}

QFuture<std::optional<QString>> M3uBackgroundSync::playlistUrl(const QString& sourceId, std::function<bool()> owns) {
    return thenOn(c_.store().loadM3uEndpoint(sourceId), &context_,
                  [this, owns](QFuture<std::optional<QString>> stored) -> std::optional<QString> {
                      const std::optional<QString> url = stored.result();
                      // Has to come before the fallback: after a source switch the active
                      // profile's endpoint would belong to another playlist than sourceId.
                      if (!owns() || !c_.session().profile()) return std::nullopt;
                      return url.value_or(c_.session().profile()->endpoint);
                  });
}

QFuture<void> M3uBackgroundSync::syncAccount(const OperationStamp& stamp) {
    const std::function<bool()> owns = ownerTest(c_.session(), stamp);
    // Also guards the dereference of sourceId below; a stamp without a source ends here as a
    // finished task.
    if (!stamp.sourceId || !owns()) return doneFuture();
    QFuture<void> synced = thenOn(playlistUrl(*stamp.sourceId, owns), &context_,
                                  [this, owns, stamp](QFuture<std::optional<QString>> f) -> QFuture<void> {
                                      const std::optional<QString> url = f.result();
                                      if (!url) return doneFuture();
                                      const std::optional<M3uXtreamAccount> account = m3uCredentials(*url);
                                      if (!account) return doneFuture();
                                      QFuture<XtreamAccount> fetched =
                                          c_.xtream().account(account->server, account->username, account->password);
                                      return thenOn(fetched, &context_, [this, owns, stamp](QFuture<XtreamAccount> a) {
                                          const XtreamAccount data = a.result();
                                          if (!owns()) return doneFuture();
                                          // A passed ownership test implies a profile, so the
                                          // dereference holds. The test goes along for the steps
                                          // that applyAccount takes later.
                                          return refresh_.applyAccount(*c_.session().profile(), data, stamp, owns);
                                      });
                                  });
    return drop(synced, &context_, logApp(), "the account sync of an added playlist");
}

QFuture<void> M3uBackgroundSync::enrich(const OperationStamp& stamp, std::shared_ptr<const MediaList> items) {
    const std::function<bool()> owns = ownerTest(c_.session(), stamp);
    if (!stamp.sourceId || !owns()) return doneFuture();
    const QString sourceId = *stamp.sourceId;
    QFuture<void> enriched =
        thenOn(playlistUrl(sourceId, owns), &context_,
               [this, owns, sourceId, items](QFuture<std::optional<QString>> f) -> QFuture<void> {
                   const std::optional<QString> url = f.result();
                   // A playlist whose address lost its secrets cannot be tied to a panel.
                   if (!url || *url == kLocalFileEndpoint || hasSensitiveMarkers(*url)) return doneFuture();
                   // No panel account in the address: the enrichment would give every item back as it was.
                   if (!m3uCredentials(*url)) {
                       // Marked done although nothing was fetched, as an address without an
                       // account leaves nothing to enrich. The exit above leaves the mark unset.
                       c_.store().markM3uEnrichmentDone(sourceId);
                       return doneFuture();
                   }
                   // The callback answers whether to stop, hence the negation. The captured shared
                   // pointer keeps the list alive for the comparison that follows.
                   QFuture<M3uEnrichmentResult> done =
                       enrichM3uWithXtreamMetadata(c_.xtream(), *items, *url, [owns] { return !owns(); });
                   return thenOn(done, &context_, [this, owns, sourceId, items](QFuture<M3uEnrichmentResult> e) {
                       M3uEnrichmentResult result = e.result();
                       if (!owns()) return doneFuture();
                       if (unchanged(*items, result.items)) {
                           c_.store().markM3uEnrichmentDone(sourceId);
                           return doneFuture();
                       }
                       // A list that needs the worker is moved there; any other is normalised in
                       // place and wrapped in a finished future, so both continue through the same
                       // step.
                       QFuture<MediaList> normalised =
                           shouldNormalizeM3uOnWorker(result.items)
                               ? normalizeM3uOnWorker(std::move(result.items), std::move(result.m3uLogoIds))
                               : readyFuture(normalizeM3u(result.items, result.m3uLogoIds));
                       return thenOn(normalised, &context_, [this, owns, sourceId](QFuture<MediaList> n) {
                           const SharedMediaList list = std::make_shared<const MediaList>(n.takeResult());
                           if (!owns()) return doneFuture();
                           // The index and the store share one list object. Applying it before the
                           // save lets the screens show the new metadata without waiting for
                           // storage.
                           c_.catalogIndex().apply(list);
                           c_.notify(AppDomain::catalog);
                           QFuture<void> saved = c_.catalogStore().persist(sourceId, list, owns, true);
                           return thenOn(saved, &context_, [this, owns, sourceId](QFuture<void> stored) {
                               // The future has already finished, so this does not block; it
                               // rethrows a failed save, which skips the mark below and leaves the
                               // enrichment not done.
                               stored.waitForFinished();
                               if (owns()) c_.store().markM3uEnrichmentDone(sourceId);
                           });
                       });
                   });
               });
    return drop(enriched, &context_, logApp(), "the enrichment of an added playlist");
}

}  // namespace oxlen
