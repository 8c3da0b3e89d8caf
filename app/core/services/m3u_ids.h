#pragma once

// Stable ids of M3U entries. An entry keeps its id when the playlist is reloaded, reordered or
// served with a new password: ids come from the sanitised tvg-id or from the hash of the masked
// stream URL, and entries that would share one are ranked by sorted metadata, not by position.

#include <QString>
#include <QStringView>

#include <cstddef>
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

// What the id of one accepted entry depends on. The URL keys themselves are not kept: they are
// made again from `url` and `logo` (which must outlive the call) where keys are compared.
struct M3uIdFields {
    QString tvgId;                  // sanitised; empty when the entry has no tvg-id
    std::uint64_t urlKeyHash = 0;   // stableHash64Value of the stream line's key
    std::size_t urlKeySeeded = 0;   // qHash of that key with QHashSeed::globalSeed()
    QString name;                   // the title, or the tvg-name fallback, as read
    QString groupTitle;             // as written, "" when missing
    QString type;                   // tvg-type, else type, else ""
    const QString* url = nullptr;   // the stream line
    const QString* logo = nullptr;  // tvg-logo as written, "" when missing

    // Sets url and the two hashes of its key.
    void setUrl(const QString* streamLine);
};

// The final, unique ids of the entries, in playlist order.
std::vector<QString> assignM3uIds(const std::vector<M3uIdFields>& entries);

}  // namespace oxlen
