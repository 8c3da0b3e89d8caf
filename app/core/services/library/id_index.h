#pragma once

// Items by id for catalogs of hundreds of thousands of items: the ids are spread over shards by a
// hash of their own, so that the index is built by all cores at once; a repeated id keeps the
// first item in list order. The keys are the items' own stored UTF-8 ids (no text is made per
// item); a look-up encodes the asked id once. Reads are for the UI thread; only build() uses the
// worker pool.

#include "core/models/media.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace oxlen {

class IdIndex {
public:
    // Replaces the contents with the items of `list`.
    void build(const MediaList& list);
    void clear();

    MediaItemPtr value(const QString& id) const;
    bool contains(const QString& id) const { return value(id) != nullptr; }
    // Puts `item` under its own id, replacing what was there.
    void insert(MediaItemPtr item);
    void remove(const QString& id);
    bool hadDuplicates() const { return hadDuplicates_; }
    // The UTF-8 that an item would store for `text`; nothing when the text holds an unpaired
    // surrogate (an item keeps well-formed text, so no stored text equals it).
    static std::optional<QByteArray> storedUtf8(QStringView text);
    qsizetype size() const;

    // An id as stored: a view of the UTF-8 in the item that the entry holds, with its hash. The
    // hash is taken once per id and compared before the bytes: building and probing then read
    // the ids' bytes only for a likely match.
    struct Key {
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t hash = 0;  // the high half of the id's hash; the low half picks the shard
        QByteArrayView utf8() const { return QByteArrayView(data, size); }
        friend bool operator==(Key a, Key b) noexcept {
            return a.hash == b.hash && a.size == b.size &&
                   (a.data == b.data || std::memcmp(a.data, b.data, a.size) == 0);
        }
    };

private:
    static constexpr std::size_t kShards = 64;
    struct Placed {
        Key key;
        std::size_t shard = 0;
    };
    static Placed place(QByteArrayView id);
    using Shard = QHash<Key, MediaItemPtr>;

    std::array<Shard, kShards> shards_;
    bool hadDuplicates_ = false;
};

inline std::size_t qHash(IdIndex::Key key, std::size_t seed) noexcept {
    return (std::size_t(key.hash) * std::size_t(0x9E3779B97F4A7C15ULL)) ^ seed;
}

}  // namespace oxlen
