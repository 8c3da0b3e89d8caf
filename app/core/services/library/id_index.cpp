#include "core/services/library/id_index.h"

#include "core/util/parallel_for.h"

#include <atomic>
#include <vector>

namespace oxlen {

std::size_t IdIndex::shardOf(QStringView id) {
    // A fixed seed of its own: independent of the per-process seed the shards hash with.
    return (qHash(id, std::size_t(0x9E3779B97F4A7C15ULL)) >> 7) % kShards;
}

void IdIndex::clear() {
    for (auto& shard : shards_) shard.clear();
    hadDuplicates_ = false;
}

qsizetype IdIndex::size() const {
    qsizetype n = 0;
    for (const auto& shard : shards_) n += shard.size();
    return n;
}

void IdIndex::build(const MediaList& list) {
    clear();
    const qsizetype n = qsizetype(list.size());
    constexpr qsizetype kChunk = 8192;
    const qsizetype chunks = std::max<qsizetype>(1, (n + kChunk - 1) / kChunk);
    struct Entry {
        QString id;
        std::size_t position;
    };
    // Per chunk, per shard: the chunk's ids in list order.
    std::vector<std::array<std::vector<Entry>, kShards>> parts(static_cast<std::size_t>(chunks));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        auto& part = parts[std::size_t(begin / kChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            QString id = list[std::size_t(i)]->id();
            const std::size_t s = shardOf(id);
            part[s].push_back({std::move(id), std::size_t(i)});
        }
    });
    std::atomic<bool> duplicates = false;
    parallelFor(qsizetype(kShards), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype s = begin; s < end; ++s) {
            auto& shard = shards_[std::size_t(s)];
            std::size_t count = 0;
            for (const auto& part : parts) count += part[std::size_t(s)].size();
            shard.reserve(qsizetype(count));
            // Inserted last to first with one look-up each: the first item in list order ends up
            // under its id, and a repeated id shows as fewer keys than entries.
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
                auto& entries = (*part)[std::size_t(s)];
                for (auto e = entries.rbegin(); e != entries.rend(); ++e) shard.insert(std::move(e->id), list[e->position]);
                entries = {};
            }
            if (std::size_t(shard.size()) != count) duplicates = true;
        }
    });
    hadDuplicates_ = duplicates;
}

}  // namespace oxlen
