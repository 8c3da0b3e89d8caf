#pragma once

// The one write queue for what background source operations store for a source: its catalog
// file, its M3U address secret, and (forwarded to the store's own chain) its active profile with
// its secrets. Jobs run one at a time in the order they were queued; a failing job never stops the
// ones behind it. Each job asks, when its turn comes and not when it is queued, whether a reset of
// all data runs and whether its caller still owns the source: a catalog save that is no longer
// wanted is dropped silently, a secret write fails with ProfileSaveSupersededException.

#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

class CatalogStore {
public:
    // Answers true while the caller still owns the source the job writes for.
    using OwnershipTest = std::function<bool()>;

    // `resetInProgress` answers true while a reset of all data runs. `store` must outlive this.
    CatalogStore(LocalStore& store, std::function<bool()> resetInProgress);
    CatalogStore(const CatalogStore&) = delete;
    CatalogStore& operator=(const CatalogStore&) = delete;

    // Runs `job` (a callable giving a QFuture<T>) once every job queued before it has finished,
    // whatever their outcome. The result is the job's own: its value or its error.
    template <class Job>
    auto enqueue(Job job) -> std::invoke_result_t<Job> {
        using Result = std::invoke_result_t<Job>;
        Result result = thenOn(tail_, &context_, [job = std::move(job)](QFuture<void>) mutable { return job(); });
        // The tail ignores the job's outcome, so one failure never blocks the queue.
        tail_ = drop(result, &context_, logStorage(), "a job of the catalog write queue");
        return result;
    }
    // enqueue as the `serialize` callback of LocalStore::deleteProfileSecrets and clear.
    SerializeJob serializer();

    // Queues a write of the profile's catalog file. A job that starts during a reset, or whose
    // caller no longer owns the source, writes nothing and completes normally; the write's own
    // error reaches the caller.
    QFuture<void> saveSerialized(const QString& profileId, MediaList items, OwnershipTest ownsSource);
    // saveSerialized, with an M3U playlist's items masked first (a large list on a worker; the write
    // keeps the place in the queue of the call).
    QFuture<void> persist(const QString& profileId, MediaList items, OwnershipTest ownsSource, bool isM3u);
    // The same for a list shared with others: a large one is neither copied nor let go here.
    QFuture<void> persist(const QString& profileId, SharedMediaList items, OwnershipTest ownsSource, bool isM3u);

    // Forwarded at once to LocalStore::saveProfile / saveStbProfile, which order profile saves on
    // their own chain and ask the combined test (no reset, and the caller owns the source) before
    // writing and again after the secrets are written.
    QFuture<void> saveProfileOwned(const PlaylistProfile& profile, OwnershipTest ownsSource,
                                   const std::optional<QString>& username = std::nullopt,
                                   const std::optional<QString>& password = std::nullopt);
    QFuture<void> saveStbProfileOwned(const PlaylistProfile& profile, const QString& mac, OwnershipTest ownsSource,
                                      const QString& portal);

    // Queue the write or deletion of "<id>:m3u_endpoint"; fail with ProfileSaveSupersededException
    // without touching the secure store when a reset runs or the caller no longer owns the source.
    QFuture<void> saveM3uEndpointOwned(const QString& profileId, const QString& url, OwnershipTest ownsSource);
    QFuture<void> deleteM3uEndpointOwned(const QString& profileId, OwnershipTest ownsSource);

private:
    // Writes the catalog file unless `wanted` says no, before or after the account is read.
    QFuture<void> write(const QString& profileId, const MediaList& items, std::function<bool()> wanted);
    // The reset test first: during a reset the ownership test is not asked.
    std::function<bool()> stillWanted(OwnershipTest ownsSource) const;

    LocalStore& store_;
    std::function<bool()> resetInProgress_;
    QObject context_;
    QFuture<void> tail_;
};

}  // namespace oxlen
