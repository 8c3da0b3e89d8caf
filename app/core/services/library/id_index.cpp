#include "core/services/library/id_index.h"

#include "core/util/parallel_for.h"

#include <QStringEncoder>
#include <QVarLengthArray>

#include <atomic>
#include <optional>
#include <vector>

namespace oxlen {
namespace {

// The UTF-8 of an asked id, on the stack for ordinary ids.
bool isWellFormed(QStringView text) {
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i].unicode() < 0xD800 || s[i].unicode() > 0xDFFF) continue;
        if (!s[i].isHighSurrogate() || i + 1 == n || !s[i + 1].isLowSurrogate()) return false;
        ++i;
    }
    return true;
}

class EncodedId {
public:
    // Nothing for an id that no item can have (see storedUtf8).
    static std::optional<EncodedId> of(const QString& id) {
        if (!isWellFormed(id)) return std::nullopt;
        const qsizetype n = id.size();
        EncodedId out;
        out.bytes_.resize(3 * n);
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        char* end = encoder.appendToBuffer(out.bytes_.data(), id);
        out.bytes_.resize(end - out.bytes_.data());
        return out;
    }
    QByteArrayView view() const { return QByteArrayView(bytes_.constData(), bytes_.size()); }

private:
    QVarLengthArray<char, 256> bytes_;
};

}  // namespace

std::optional<QByteArray> IdIndex::storedUtf8(QStringView text) {
    if (!isWellFormed(text)) return std::nullopt;
    return text.toUtf8();
}

IdIndex::Placed IdIndex::place(QByteArrayView id) {
    // The process's own seed: ids come from outside and must not be able to pile up in a bucket.
    static const std::size_t seed = QHashSeed::globalSeed();
    const std::uint64_t h = qHashBits(id.data(), std::size_t(id.size()), seed);
    return {Key{id.data(), std::uint32_t(id.size()), std::uint32_t(h >> 32)}, std::size_t(h % kShards)};
}

void IdIndex::clear() {
    // Hundreds of thousands of entries: freed by all cores, as they were built.
    parallelFor(qsizetype(kShards), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype s = begin; s < end; ++s) shards_[std::size_t(s)].clear();
    });
    hadDuplicates_ = false;
}

qsizetype IdIndex::size() const {
    qsizetype n = 0;
    for (const auto& shard : shards_) n += shard.size();
    return n;
}

MediaItemPtr IdIndex::value(const QString& id) const {
    const std::optional<EncodedId> utf8 = EncodedId::of(id);
    if (!utf8) return nullptr;
    const Placed at = place(utf8->view());
    return shards_[at.shard].value(at.key);
}

void IdIndex::insert(MediaItemPtr item) {
    const Placed at = place(item->idUtf8());
    Shard& shard = shards_[at.shard];
    // The key views the item's own text: an entry that is kept keeps a key of the item it holds.
    shard.remove(at.key);
    shard.emplace(at.key, std::move(item));
}

void IdIndex::remove(const QString& id) {
    const std::optional<EncodedId> utf8 = EncodedId::of(id);
    if (!utf8) return;
    const Placed at = place(utf8->view());
    shards_[at.shard].remove(at.key);
}

void IdIndex::build(const MediaList& list) {
    clear();
    const qsizetype n = qsizetype(list.size());
    constexpr qsizetype kChunk = 8192;
    const qsizetype chunks = std::max<qsizetype>(1, (n + kChunk - 1) / kChunk);
    struct Entry {
        Key key;
        std::size_t position;
    };
    // Per chunk, per shard: the chunk's ids in list order.
    std::vector<std::array<std::vector<Entry>, kShards>> parts(static_cast<std::size_t>(chunks));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        auto& part = parts[std::size_t(begin / kChunk)];
        const std::size_t expected = std::size_t(end - begin) / kShards;
        for (auto& entries : part) entries.reserve(expected + expected / 4 + 16);
        for (qsizetype i = begin; i < end; ++i) {
            if (i + 8 < end) list[std::size_t(i + 8)]->prefetchTexts();
            const Placed at = place(list[std::size_t(i)]->idUtf8());
            part[at.shard].push_back({at.key, std::size_t(i)});
        }
    });
    std::atomic<bool> duplicates = false;
    parallelFor(qsizetype(kShards), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype s = begin; s < end; ++s) {
            Shard& shard = shards_[std::size_t(s)];
            std::size_t count = 0;
            for (const auto& part : parts) count += part[std::size_t(s)].size();
            shard.reserve(qsizetype(count));
            // Inserted last to first with one look-up each: the first item in list order ends up
            // under its id, and a repeated id shows as fewer keys than entries.
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
                auto& entries = (*part)[std::size_t(s)];
                for (auto e = entries.rbegin(); e != entries.rend(); ++e) shard.emplace(e->key, list[e->position]);
                entries = {};
            }
            if (std::size_t(shard.size()) == count) continue;
            duplicates = true;
            // A replaced value leaves the key of the item inserted first (a later one in list
            // order): such entries take a key of their own item.
            std::vector<MediaItemPtr> rekey;
            for (auto it = shard.cbegin(); it != shard.cend(); ++it)
                if (it.key().data != it.value()->idUtf8().data()) rekey.push_back(it.value());
            for (MediaItemPtr& item : rekey) {
                const Key key = place(item->idUtf8()).key;
                shard.remove(key);
                shard.emplace(key, std::move(item));
            }
        }
    });
    hadDuplicates_ = duplicates;
}

}  // namespace oxlen
