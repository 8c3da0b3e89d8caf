#pragma once

// Stable ids of M3U entries. An entry keeps its id when the playlist is reloaded, reordered or
// served with a new password: ids come from the sanitised tvg-id or from the hash of the masked
// stream URL, and entries that would share one are ranked by sorted metadata, not by position.

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace oxlen {

// The stream line trimmed and masked (a live/movie/series path only as a complete stream path,
// judged without the "|" options, which stay in the key): the key its fallback id hashes.
QString m3uFallbackKey(const QString& url);
// "m3u-v2-" + the key's hash, and "-n" when n is not 0.
QString m3uFallbackId(const QString& url, int n);
QString m3uFallbackIdForKey(QStringView key, int n);
// A tvg-id as it may enter an id: unchanged when clean; the fixed over-encoded id when escapes
// survive eight decodings; a fallback id of its masked form when it carries credentials.
QString sanitizeTvgId(const QString& tvgId);
// "m3u-<digits>-<digits>": the ids older versions gave entries without a usable id.
bool isLegacyM3uFallbackId(QStringView id);

// What the id of one accepted entry depends on, kept small: a big playlist has 400,000 of these
// while its ids are worked out. The texts that are only needed where keys are compared (rarely)
// are fetched again from the entry through M3uEntryTexts.
struct M3uIdFields {
    const char* tvgIdData = nullptr;      // UTF-8 of the sanitised tvg-id, held by the caller
    std::uint32_t tvgIdSize = 0;          // 0 when the entry has no tvg-id
    std::uint64_t urlKeyHash = 0;         // stableHash64Value of the stream line's key
    std::size_t urlKeySeeded = 0;         // qHash of that key with QHashSeed::globalSeed()
    const QString* groupTitle = nullptr;  // as written, null when missing; must outlive the ids
    const QString* type = nullptr;        // tvg-type, else type; null when neither

    // Sets the two hashes of the stream line's key.
    void setUrl(const QString& streamLine);

    bool hasTvgId() const { return tvgIdSize != 0; }
    QByteArrayView tvgIdUtf8() const { return QByteArrayView(tvgIdData, tvgIdSize); }
    const QString& groupTitleText() const;
    const QString& typeText() const;
};

// The texts of one entry as read: the title (or tvg-name fallback), the stream line and tvg-logo.
struct M3uEntryTexts {
    QString name;
    QString url;
    QString logo;
};
using M3uEntryTextSource = std::function<M3uEntryTexts(size_t index)>;

// The bytes of one entry as written: its "#EXTINF" line (empty in a plain list) and its stream
// line. Everything an id depends on comes from them, so entries with equal bytes (an aggregate
// that lists each channel many times) are compared without making their texts.
struct M3uEntryBytes {
    QByteArrayView head;
    QByteArrayView url;
};
using M3uEntryByteSource = std::function<M3uEntryBytes(size_t index)>;

// The final, unique ids of a playlist's entries. Only what cannot be made again cheaply is kept;
// idOf may be called from several threads at once.
class M3uIds {
public:
    QString idOf(size_t index) const;

private:
    friend M3uIds assignM3uIds(const std::vector<M3uIdFields>&, const M3uEntryTextSource&, const M3uEntryByteSource&);
    struct TvgStats {
        int count = 0;
        bool oneUrlKey = true;
    };
    // What an id is made of, per entry; the id fields themselves may go once the ids are known.
    struct Entry {
        const char* tvgIdData = nullptr;
        std::uint32_t tvgIdSize = 0;
        int rank = 0;     // occurrence rank among equal (tvg-id, URL key)
        int urlRank = 0;  // rank of the URL key among those of the same tvg-id
        int tvgOf = -1;   // group of equal tvg-ids, -1 without one
        std::uint64_t urlKeyHash = 0;
    };
    std::vector<Entry> entries_;
    std::vector<TvgStats> tvgStats_;
    QHash<int, QString> finals_;  // derived ids of the holders of a shared id

    QString firstId(size_t index) const;  // the id before the unique pass
};

// The tvg-id bytes the entries point at must outlive the result (the entries need not);
// `texts` is called on the calling thread only, `bytes` also from several threads at once;
// without `bytes` every comparison goes through the texts.
M3uIds assignM3uIds(const std::vector<M3uIdFields>& entries, const M3uEntryTextSource& texts,
                    const M3uEntryByteSource& bytes = {});

}  // namespace oxlen
