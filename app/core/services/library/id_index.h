#pragma once

// Items by id for catalogs of hundreds of thousands of items: the ids are spread over shards by a
// hash of their own, so that the index is built by all cores at once; a repeated id keeps the
// first item in list order. Reads are for the UI thread; only build() uses the worker pool.

#include "core/models/media.h"

#include <QHash>
#include <QString>

#include <array>
#include <memory>

namespace oxlen {

class IdIndex {
public:
    // Replaces the contents with the items of `list`.
    void build(const MediaList& list);
    void clear();

    MediaItemPtr value(const QString& id) const { return shard(id).value(id); }
    bool contains(const QString& id) const { return shard(id).contains(id); }
    // Puts `item` under `id`, replacing what was there.
    void insert(const QString& id, MediaItemPtr item) { shard(id).insert(id, std::move(item)); }
    void remove(const QString& id) { shard(id).remove(id); }
    bool hadDuplicates() const { return hadDuplicates_; }
    qsizetype size() const;

private:
    static constexpr std::size_t kShards = 64;
    static std::size_t shardOf(QStringView id);
    QHash<QString, MediaItemPtr>& shard(const QString& id) { return shards_[shardOf(id)]; }
    const QHash<QString, MediaItemPtr>& shard(const QString& id) const { return shards_[shardOf(id)]; }

    std::array<QHash<QString, MediaItemPtr>, kShards> shards_;
    bool hadDuplicates_ = false;
};

}  // namespace oxlen
