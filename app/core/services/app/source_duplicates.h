#pragma once

// Whether a source about to be added is already saved. Equality is decided per type by keys of
// normalised addresses and, for accounts, by the stored secrets: an Xtream account by server and
// user name (noting whether the password differs), an M3U URL by its address key or by the
// Xtream account it names, a portal by its MAC and any of its endpoint candidates. The checks
// only read; unusable input and saved sources that cannot be read or normalised never match.

#include "core/models/playlist.h"
#include "core/models/source_types.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace oxlen {

class LocalStore;

// The comparison key of an M3U address: lower-cased http(s) scheme and host, user info, port
// unless the scheme's default, path without trailing "/", query; nothing for another scheme or
// an address without a host. The fragment does not count.
std::optional<QString> m3uUrlKey(const QString& url);

// The comparison key of a portal endpoint candidate: lower-cased scheme (only `withScheme`) and
// host, port unless the scheme's default, path without trailing "/".
QString stbEndpointKey(const QUrl& candidate, bool withScheme);

class SourceDuplicates {
public:
    // `store` must outlive this object.
    explicit SourceDuplicates(LocalStore& store);
    ~SourceDuplicates();
    SourceDuplicates(const SourceDuplicates&) = delete;
    SourceDuplicates& operator=(const SourceDuplicates&) = delete;

    // The inputs are the texts as the user typed them; `profiles` are the saved sources in list
    // order. The results never fail, except with Abandoned for a check still pending when this
    // object is destroyed.
    QFuture<DuplicateSource> findDuplicateXtream(const QList<PlaylistProfile>& profiles, const QString& server,
                                                 const QString& username, const QString& password);
    QFuture<DuplicateSource> findDuplicateM3uUrl(const QList<PlaylistProfile>& profiles, const QString& url);
    QFuture<DuplicateSource> findDuplicateStb(const QList<PlaylistProfile>& profiles, const QString& portal,
                                              const QString& mac);

private:
    struct XtreamSearch;
    struct M3uSearch;
    struct StbSearch;

    QFuture<DuplicateSource> findXtreamAccount(const QList<PlaylistProfile>& profiles, const QString& password,
                                               const QSet<QString>& endpoints, const QString& username);
    QFuture<DuplicateSource> nextXtream(std::shared_ptr<XtreamSearch> search, qsizetype from);
    QFuture<DuplicateSource> nextM3u(std::shared_ptr<M3uSearch> search, qsizetype from);
    QFuture<DuplicateSource> nextStb(std::shared_ptr<StbSearch> search, qsizetype from);

    LocalStore& store_;
    QObject context_;
};

}  // namespace oxlen
