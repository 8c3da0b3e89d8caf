#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace oxlen {

enum class PlaylistType { xtream, m3u, stb };

QString playlistTypeName(PlaylistType type);
std::optional<PlaylistType> playlistTypeFromName(QStringView name);
QString toText(PlaylistType type);  // "PlaylistType.m3u"

inline const QString kDefaultPlaylistName = QStringLiteral("Yayın Listem");
// The endpoint of an M3U source added from a local file.
inline const QString kLocalFileEndpoint = QStringLiteral("local-file");

struct PlaylistProfileChanges;

// A saved source without its secrets.
struct PlaylistProfile {
    QString id;
    QString name;
    PlaylistType type = PlaylistType::m3u;
    QString endpoint;
    QDateTime updatedAt;
    std::optional<QDateTime> expDate;
    bool isTrial = false;
    QString status;
    std::optional<qint64> maxConnections;
    std::optional<qint64> activeConnections;
    std::optional<QDateTime> lastSyncedAt;
    std::optional<QString> liveOutput;  // only ever "ts"

    PlaylistProfile copyWith(const PlaylistProfileChanges& changes) const;

    // The stored form as compact JSON; reading it and writing into a larger document:
    // core/models/playlist_json.h.
    QByteArray toJson() const;
};

// For the optional fields the outer optional says "given", the inner one the value; given as
// std::nullopt inside clears the field.
template <class T>
using Given = std::optional<std::optional<T>>;

struct PlaylistProfileChanges {
    std::optional<QString> name;
    std::optional<QString> endpoint;
    std::optional<QDateTime> updatedAt;
    std::optional<bool> isTrial;
    std::optional<QString> status;
    Given<QDateTime> expDate;
    Given<qint64> maxConnections;
    Given<qint64> activeConnections;
    Given<QDateTime> lastSyncedAt;
    Given<QString> liveOutput;
};

}  // namespace oxlen
