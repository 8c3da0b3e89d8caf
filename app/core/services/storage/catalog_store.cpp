#include "core/services/storage/catalog_store.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/storage/storage_errors.h"

namespace oxlen {
namespace {

QFuture<void> superseded() {
    return failedFuture<void>(std::make_exception_ptr(ProfileSaveSupersededException()));
}

}  // namespace

CatalogStore::CatalogStore(LocalStore& store, std::function<bool()> resetInProgress)
    : store_(store), resetInProgress_(std::move(resetInProgress)), tail_(doneFuture()) {}

SerializeJob CatalogStore::serializer() {
    return [this](std::function<QFuture<void>()> job) { return enqueue(std::move(job)); };
}

std::function<bool()> CatalogStore::stillWanted(OwnershipTest ownsSource) const {
    return [resetInProgress = resetInProgress_, ownsSource = std::move(ownsSource)] {
        return !resetInProgress() && ownsSource();
    };
}

QFuture<void> CatalogStore::saveSerialized(const QString& profileId, MediaList items, OwnershipTest ownsSource) {
    auto wanted = stillWanted(std::move(ownsSource));
    return enqueue([this, profileId, items = std::move(items), wanted]() -> QFuture<void> {
        if (!wanted()) return doneFuture();
        // The account whose path segments the file hides. Asked again after the read: a switch
        // or a reset may have begun meanwhile. A keyring that cannot be read fails the save
        // rather than storing those segments in clear.
        return thenOn(store_.catalogAccount(profileId), &context_,
                      [this, profileId, items, wanted](QFuture<SourceCredentials> account) -> QFuture<void> {
                          const SourceCredentials credentials = account.result();
                          if (!wanted()) return doneFuture();
                          return store_.saveCatalog(profileId, items, credentials);
                      });
    });
}

QFuture<void> CatalogStore::persist(const QString& profileId, MediaList items, OwnershipTest ownsSource, bool isM3u) {
    if (isM3u) items = sanitizeM3uCatalog(std::move(items));
    return saveSerialized(profileId, std::move(items), std::move(ownsSource));
}

QFuture<void> CatalogStore::saveProfileOwned(const PlaylistProfile& profile, OwnershipTest ownsSource,
                                             const std::optional<QString>& username,
                                             const std::optional<QString>& password) {
    return store_.saveProfile(profile, stillWanted(std::move(ownsSource)), username, password);
}

QFuture<void> CatalogStore::saveStbProfileOwned(const PlaylistProfile& profile, const QString& mac,
                                                OwnershipTest ownsSource, const QString& portal) {
    return store_.saveStbProfile(profile, stillWanted(std::move(ownsSource)), mac, portal);
}

QFuture<void> CatalogStore::saveM3uEndpointOwned(const QString& profileId, const QString& url,
                                                 OwnershipTest ownsSource) {
    auto wanted = stillWanted(std::move(ownsSource));
    return enqueue([this, profileId, url, wanted]() -> QFuture<void> {
        if (!wanted()) return superseded();
        return store_.saveM3uEndpoint(profileId, url);
    });
}

QFuture<void> CatalogStore::deleteM3uEndpointOwned(const QString& profileId, OwnershipTest ownsSource) {
    auto wanted = stillWanted(std::move(ownsSource));
    return enqueue([this, profileId, wanted]() -> QFuture<void> {
        if (!wanted()) return superseded();
        return store_.deleteM3uEndpoint(profileId);
    });
}

}  // namespace oxlen
