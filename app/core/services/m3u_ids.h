#pragma once

// Stable ids of M3U entries. An entry keeps its id when the playlist is reloaded, reordered or
// served with a new password: ids come from the sanitised tvg-id or from the hash of the masked
// stream URL, and entries that would share one are ranked by sorted metadata, not by position.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace oxlen {

// The stream line trimmed and masked: the key its fallback id hashes.
QString m3uFallbackKey(const QString& url);
// "m3u-v2-" + the key's hash, and "-n" when n is not 0.
QString m3uFallbackId(const QString& url, int n);
QString m3uFallbackIdForKey(QStringView key, int n);
// A tvg-id as it may enter an id: unchanged when clean; the fixed over-encoded id when escapes
// survive eight decodings; a fallback id of its masked form when it carries credentials.
QString sanitizeTvgId(const QString& tvgId);
// "m3u-<digits>-<digits>": the ids older versions gave entries without a usable id.
bool isLegacyM3uFallbackId(QStringView id);

// What the id of one accepted entry depends on.
struct M3uIdFields {
    QString tvgId;   // sanitised; empty when the entry has no tvg-id
    QString urlKey;  // m3uFallbackKey of the stream line
    std::uint64_t urlKeyHash = 0;  // stableHash64Value(urlKey)
    // The metadata key: name as read, group-title as written, the logo's fallback key, type.
    QString name;
    QString groupTitle;
    QString logoKey;
    QString type;
    // Also in the tie-break of clashing ids: the trimmed title and the logo as written.
    QString title;
    QString logo;
};

// The final, unique ids of the entries, in playlist order.
std::vector<QString> assignM3uIds(const std::vector<M3uIdFields>& entries);

}  // namespace oxlen
