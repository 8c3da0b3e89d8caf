// The catalog file of each source.
#include "core/services/catalog/stable_hash.h"
#include "core/services/storage/catalog_file.h"
#include "core/services/storage/catalog_prefetch.h"
#include "core/services/storage/local_store_impl.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QDir>
#include <QFileInfo>

namespace oxlen {
namespace {

// Larger catalogs are encoded on a worker; smaller ones on the UI thread.
constexpr std::size_t kEncodeOnLoopLimit = 500;

}  // namespace

QString LocalStore::catalogFileName(const QString& sourceId) {
    // The id goes in as it is: an id such as "../x" would lead out of the folder, so the callers
    // in this file test isSafeSourceId before they use the name.
    return QStringLiteral("catalog_") + sourceId + QStringLiteral(".json");
}

QString LocalStore::catalogPath(const QString& sourceId) const {
    if (!isSafeSourceId(sourceId) || impl_->folders.support.isEmpty()) return {};
    return QDir(impl_->folders.support).filePath(catalogFileName(sourceId));
}

QString LocalStore::tvGuideCacheName(const QString& sourceId) {
    // Only the hash of the id enters the name, so unlike the catalog name this one needs no check
    // of the id.
    return QStringLiteral("guide_") + stableHash64(sourceId) + QStringLiteral(".json");
}

// The id is tested before any path is built, and a bad id or a failed encoding comes back as a
// failed future instead of being thrown. The folder and the file are touched on a worker whatever
// the size of the list.
QFuture<void> LocalStore::saveCatalog(const QString& sourceId, const MediaList& items,
                                      const SourceCredentials& account) {
    if (!isSafeSourceId(sourceId)) {
        qCWarning(logStorage) << "catalog not saved: the source id cannot name a file";
        return failedFuture<void>(std::make_exception_ptr(UnsafeSourceIdError()));
    }
    const QString folder = impl_->folders.support;
    const QString path = QDir(folder).filePath(catalogFileName(sourceId));
    // Everything is captured by value, because the write runs on a worker after this call has
    // returned. mkpath also succeeds when the folder is already there, so each save may call it.
    auto write = [folder, path](const QByteArray& bytes) {
        if (!QDir().mkpath(folder)) throw std::runtime_error("application support folder cannot be created");
        catalogfile::writeWhole(path, bytes);
    };
    // The limit itself still counts as small: 500 items are encoded here and only the bytes go to
    // the worker, while with 501 the worker gets the list and encodes it too.
    if (items.size() <= kEncodeOnLoopLimit) {
        QByteArray bytes;
        try {
            bytes = catalogfile::encode(items, account);
        } catch (...) {
            return failedFuture<void>(std::current_exception());
        }
        return runOnWorker([write, bytes] { write(bytes); });
    }
    return runOnWorker([folder, path, items, account] {
        if (!QDir().mkpath(folder)) throw std::runtime_error("application support folder cannot be created");
        catalogfile::save(path, items, account);
    });
}

// `produce` is called on the worker, so it must not touch state that belongs to the UI thread. For
// an unsafe id it is never called.
QFuture<void> LocalStore::saveCatalogMade(const QString& sourceId, std::function<MediaList()> produce,
                                          const SourceCredentials& account) {
    if (!isSafeSourceId(sourceId)) {
        qCWarning(logStorage) << "catalog not saved: the source id cannot name a file";
        return failedFuture<void>(std::make_exception_ptr(UnsafeSourceIdError()));
    }
    const QString folder = impl_->folders.support;
    const QString path = QDir(folder).filePath(catalogFileName(sourceId));
    return runOnWorker([folder, path, produce = std::move(produce), account]() mutable {
        // If this throws, the save fails before the folder or the file is touched, so an earlier
        // catalog stays as it was.
        MediaList items = produce();
        // What the list holds goes here, not on the event loop.
        produce = nullptr;
        if (!QDir().mkpath(folder)) throw std::runtime_error("application support folder cannot be created");
        catalogfile::save(path, items, account);
    });
}

QFuture<MediaList> LocalStore::loadCatalog(const QString& sourceId, const SourceCredentials& account) {
    if (!isSafeSourceId(sourceId)) {
        qCWarning(logStorage) << "catalog not loaded: the source id cannot name a file";
        return failedFuture<MediaList>(std::make_exception_ptr(CatalogReadException(CatalogReadFailure::io)));
    }
    const QString folder = impl_->folders.support;
    // An empty folder has to be caught here: QDir takes an empty path as the current directory,
    // and the catalog would be looked for there.
    if (folder.isEmpty())
        return failedFuture<MediaList>(std::make_exception_ptr(CatalogReadException(CatalogReadFailure::io)));
    const QString path = QDir(folder).filePath(catalogFileName(sourceId));
    // No file is not an error: a source without a saved catalog loads as an empty list, so the
    // caller can't tell it from a catalog saved empty.
    if (!QFileInfo::exists(path)) return readyFuture(MediaList());
    return runOnWorker([path, account]() -> MediaList {
        // A list that was read ahead for this path and account is moved out and spares reading the
        // file.
        if (std::optional<MediaList> ahead = CatalogPrefetch::take(path, account)) return std::move(*ahead);
        try {
            return catalogfile::load(path, account);
        } catch (const CatalogReadException&) {
            // Passed on unchanged to keep its own failure kind; any other exception is turned into
            // `corrupt` below, so callers have one exception type to handle.
            throw;
        } catch (...) {
            throw CatalogReadException(CatalogReadFailure::corrupt);
        }
    });
}

QFuture<SourceCredentials> LocalStore::catalogAccount(const QString& sourceId) {
    Impl* self = impl_.get();
    return thenOn(credentials(sourceId), &self->context, [self, sourceId](QFuture<SourceCredentials> stored) {
        // result() rethrows a failed read, so a failing secure store makes the whole lookup fail
        // and is not taken for a source without an account.
        SourceCredentials account = stored.result();
        // One filled member is enough: a user name with an empty password is returned like that
        // and is not completed from the M3U address.
        if (!account.username.isEmpty() || !account.password.isEmpty()) return readyFuture(account);
        return thenOn(self->secure.read(secrets::key(sourceId, secrets::m3uEndpoint)), &self->context,
                      [](QFuture<std::optional<QString>> endpoint) {
                          SourceCredentials fromUrl;
                          // Without a stored address, or with one that holds no credentials, the
                          // account stays empty and the lookup still succeeds.
                          if (const std::optional<QString> url = endpoint.result())
                              if (const auto found = extractM3uCredentials(*url))
                                  fromUrl = {found->username, found->password};
                          return fromUrl;
                      });
    });
}

}  // namespace oxlen
