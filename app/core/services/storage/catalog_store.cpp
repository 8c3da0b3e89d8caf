/*
 * Every write builds one test from the reset flag and the caller's ownership, then either joins
 * the single queue behind `tail_` or goes straight to LocalStore. Catalog writes run the test
 * twice, before and after the asynchronous account lookup, and finish normally when it says no.
 * Endpoint writes run it once and fail instead. List size picks the catalog path: small lists are
 * masked on the calling thread before queueing, large ones are held by shared pointer until a
 * worker builds the stored items.
 */
#include "core/services/storage/catalog_store.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/storage/storage_errors.h"

namespace oxlen {
namespace {

// Larger catalogs are masked and written off the event loop.
constexpr std::size_t kOnLoopLimit = 2000;

// An already failed future, so a job reports the refusal through its result like any other
// failure.
QFuture<void> superseded() {
    return failedFuture<void>(std::make_exception_ptr(ProfileSaveSupersededException()));
}

}  // namespace

// The tail starts out finished, so the first job has nothing to wait for.
CatalogStore::CatalogStore(LocalStore& store, std::function<bool()> resetInProgress)
    : store_(store), resetInProgress_(std::move(resetInProgress)), tail_(doneFuture()) {}

SerializeJob CatalogStore::serializer() {
    return [this](std::function<QFuture<void>()> job) { return enqueue(std::move(job)); };
}

// The test holds its own copies of both callables and no pointer to this object, so it can be
// handed to the store's chain. Neither callable may be empty, since calling an empty std::function
// throws.
std::function<bool()> CatalogStore::stillWanted(OwnershipTest ownsSource) const {
    return [resetInProgress = resetInProgress_, ownsSource = std::move(ownsSource)] {
        return !resetInProgress() && ownsSource();
    };
}

QFuture<void> CatalogStore::saveSerialized(const QString& profileId, MediaList items, OwnershipTest ownsSource) {
    auto wanted = stillWanted(std::move(ownsSource));
    return enqueue([this, profileId, items = std::move(items), wanted]() -> QFuture<void> {
        return write(profileId, items, wanted);
    });
}

QFuture<void> CatalogStore::write(const QString& profileId, const MediaList& items, std::function<bool()> wanted) {
    if (!wanted()) return doneFuture();
    // The account whose path segments the file hides. Asked again after the read: a switch or a
    // reset may have begun meanwhile. A keyring that cannot be read fails the save rather than
    // storing those segments in clear.
    return thenOn(store_.catalogAccount(profileId), &context_,
                  [this, profileId, items, wanted](QFuture<SourceCredentials> account) -> QFuture<void> {
                      // Rethrows a failed account lookup, which ends the job before anything is
                      // written.
                      const SourceCredentials credentials = account.result();
                      if (!wanted()) return doneFuture();
                      return store_.saveCatalog(profileId, items, credentials);
                  });
}

QFuture<void> CatalogStore::persist(const QString& profileId, MediaList items, OwnershipTest ownsSource, bool isM3u) {
    // Exactly 2000 items still go this way; 2001 take the shared overload.
    if (items.size() <= kOnLoopLimit) {
        if (isM3u) items = sanitizeM3uCatalog(std::move(items));
        return saveSerialized(profileId, std::move(items), std::move(ownsSource));
    }
    return persist(profileId, std::make_shared<const MediaList>(std::move(items)), std::move(ownsSource), isM3u);
}

QFuture<void> CatalogStore::persist(const QString& profileId, SharedMediaList items, OwnershipTest ownsSource,
                                    bool isM3u) {
    // A null list counts as an empty one, so it stores an empty catalog.
    if (!items) items = std::make_shared<const MediaList>();
    // Both overloads compare with the same limit, so this hand-over cannot bounce back: a copy of
    // 2000 items stays in the other one.
    if (items->size() <= kOnLoopLimit) return persist(profileId, MediaList(*items), std::move(ownsSource), isM3u);
    // A large catalog is masked, written and let go on a worker; the write keeps its place in the
    // queue and is judged when its turn comes, as any other.
    auto wanted = stillWanted(std::move(ownsSource));
    // Mutable because the list is moved onward at each stage, so no stage can run twice.
    return enqueue([this, profileId, items = std::move(items), wanted, isM3u]() mutable -> QFuture<void> {
        if (!wanted()) return doneFuture();
        return thenOn(store_.catalogAccount(profileId), &context_,
                      [this, profileId, items = std::move(items), wanted,
                       isM3u](QFuture<SourceCredentials> account) mutable -> QFuture<void> {
                          const SourceCredentials credentials = account.result();
                          if (!wanted()) return doneFuture();
                          return store_.saveCatalogMade(
                              profileId,
                              [items = std::move(items), isM3u]() mutable {
                                  // Moved into a local so this reference goes when the callable
                                  // returns, not when the callable itself is destroyed. A second
                                  // call would find a null list.
                                  const SharedMediaList held = std::move(items);
                                  return isM3u ? sanitizeM3uCatalog(*held) : *held;
                              },
                              credentials);
                      });
    });
}

QFuture<void> CatalogStore::saveProfileOwned(const PlaylistProfile& profile, OwnershipTest ownsSource,
                                             const std::optional<QString>& username,
                                             const std::optional<QString>& password) {
    // Does not pass through `tail_`, so it has no order against queued catalog or endpoint jobs; a
    // caller needing one must wait for the returned future.
    return store_.saveProfile(profile, stillWanted(std::move(ownsSource)), username, password);
}

QFuture<void> CatalogStore::saveStbProfileOwned(const PlaylistProfile& profile, const QString& mac,
                                                OwnershipTest ownsSource, const QString& portal) {
    return store_.saveStbProfile(profile, stillWanted(std::move(ownsSource)), mac, portal);
}

QFuture<void> CatalogStore::saveM3uEndpointOwned(const QString& profileId, const QString& url,
                                                 OwnershipTest ownsSource) {
    auto wanted = stillWanted(std::move(ownsSource));
    // The id and address are captured by value, as the caller's references may be gone when the
    // turn comes.
    return enqueue([this, profileId, url, wanted]() -> QFuture<void> {
        if (!wanted()) return superseded();
        return store_.saveM3uEndpoint(profileId, url);
    });
}

// Shares the queue with the endpoint save, so a deletion queued after a save runs once that save
// has ended and the address does not reappear.
QFuture<void> CatalogStore::deleteM3uEndpointOwned(const QString& profileId, OwnershipTest ownsSource) {
    auto wanted = stillWanted(std::move(ownsSource));
    return enqueue([this, profileId, wanted]() -> QFuture<void> {
        if (!wanted()) return superseded();
        return store_.deleteM3uEndpoint(profileId);
    });
}

}  // namespace oxlen
