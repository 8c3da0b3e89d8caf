#include "core/services/library/visible_catalog.h"

#include "core/models/shared_text_pieces.h"
#include "core/services/library/parallel_keep.h"

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace oxlen {
namespace {

// Whether an item's group is in a hidden set. Most items share their group with many others:
// the answer is kept per group key, so that a group is read and looked up once, not per item.
class HiddenTest {
public:
    explicit HiddenTest(const QSet<QString>& hidden) : hidden_(hidden) {}
    bool operator()(const MediaItem& item) {
        if (hidden_.isEmpty()) return false;
        const int key = item.groupKey();
        if (key < 0 || key > SharedTextPieces::kCapacity) return hidden_.contains(item.group());
        if (known_.empty()) known_.assign(std::size_t(SharedTextPieces::kCapacity) + 1, kUnknown);
        std::int8_t& answer = known_[std::size_t(key)];
        if (answer == kUnknown) answer = hidden_.contains(MediaItem::groupOfKey(key)) ? 1 : 0;
        return answer == 1;
    }

private:
    static constexpr std::int8_t kUnknown = -1;
    const QSet<QString>& hidden_;
    std::vector<std::int8_t> known_;
};

constexpr qsizetype kChunk = kCatalogChunk;

// An episode's parent id as stored, with its hash taken on a worker.
struct ParentKey {
    QByteArrayView id;
    std::size_t hash = 0;
    friend bool operator==(const ParentKey& a, const ParentKey& b) noexcept { return a.hash == b.hash && a.id == b.id; }
};

std::size_t qHash(const ParentKey& key, std::size_t seed) noexcept {
    return key.hash ^ seed;
}

// The episodes of a chunk that follow their parent series: their index, and their parent id
// when it is set and not empty (else a key without an id).
using ParentAsks = std::vector<std::pair<std::size_t, ParentKey>>;

}  // namespace

SharedMediaList VisibleCatalog::ofKind(MediaKind kind, const SharedMediaList& items, const QSet<QString>& hidden) {
    if (kind == MediaKind::episode || hidden.isEmpty() || !items) return items;
    auto& memo = kinds_[std::size_t(kind)];
    if (memo && memo->source == items && memo->hidden == hidden) return memo->result;
    const MediaList& list = *items;
    SharedMediaList result = std::make_shared<const MediaList>(keepInParallel(list, [&] {
        return [&list, isHidden = HiddenTest(hidden)](std::size_t i) mutable { return !isHidden(*list[i]); };
    }));
    memo = Entry{items, hidden, std::move(result)};
    return memo->result;
}

SharedMediaList VisibleCatalog::catalog(const SharedMediaList& items, const HiddenGroupsFor& hiddenGroupsFor,
                                        const ParentSeriesOf& parentSeriesOf) {
    if (!items) return items;
    const QSet<QString> live = hiddenGroupsFor(MediaKind::live);
    const QSet<QString> movie = hiddenGroupsFor(MediaKind::movie);
    const QSet<QString> series = hiddenGroupsFor(MediaKind::series);
    if (live.isEmpty() && movie.isEmpty() && series.isEmpty()) return items;
    if (catalog_ && catalog_->source == items && catalog_->live == live && catalog_->movie == movie &&
        catalog_->series == series)
        return catalog_->result;

    const MediaList& list = *items;
    // The groups are read in parallel chunks. An episode, while series groups are hidden,
    // follows its parent series, which the caller's callback finds: those are asked on this
    // thread, once per parent id (the series of an id does not change during the call).
    enum : std::uint8_t { drop, keep, ownGroupHidden, ownGroupShown };
    std::vector<std::uint8_t> verdict(list.size());
    std::vector<ParentAsks> asks(std::size_t(std::max<qsizetype>(1, (qsizetype(list.size()) + kChunk - 1) / kChunk)));
    parallelFor(qsizetype(list.size()), kChunk, [&](qsizetype begin, qsizetype end) {
        HiddenTest liveHidden(live), movieHidden(movie), seriesHidden(series);
        ParentAsks& chunkAsks = asks[std::size_t(begin / kChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItem& item = *list[std::size_t(i)];
            bool hidden = false;
            switch (item.kind()) {
                case MediaKind::live: hidden = liveHidden(item); break;
                case MediaKind::movie: hidden = movieHidden(item); break;
                case MediaKind::series: hidden = seriesHidden(item); break;
                case MediaKind::episode:
                    if (!series.isEmpty()) {
                        verdict[std::size_t(i)] = seriesHidden(item) ? ownGroupHidden : ownGroupShown;
                        ParentKey key;
                        const std::optional<QByteArrayView> parentId = item.parentIdUtf8();
                        if (parentId && !parentId->isEmpty())
                            key = {*parentId, qHashBits(parentId->data(), std::size_t(parentId->size()), 0)};
                        chunkAsks.emplace_back(std::size_t(i), key);
                        continue;
                    }
                    break;
            }
            verdict[std::size_t(i)] = hidden ? drop : keep;
        }
    });

    // Per parent id: 0 the series is shown, 1 hidden, 2 no series (the episode's own group).
    QHash<ParentKey, std::uint8_t> byParent;
    constexpr std::size_t kAhead = 16;
    for (const ParentAsks& chunkAsks : asks) {
        for (std::size_t j = 0; j < chunkAsks.size(); ++j) {
            // The ids lie in the items' own blocks all over memory: fetched ahead, they come in
            // together instead of one miss after another.
            if (j + kAhead < chunkAsks.size()) __builtin_prefetch(chunkAsks[j + kAhead].second.id.data());
            const auto& [i, key] = chunkAsks[j];
            const bool remembered = !key.id.isEmpty();
            std::uint8_t answer;
            const auto known = remembered ? byParent.constFind(key) : byParent.cend();
            if (known != byParent.cend()) {
                answer = *known;
            } else {
                const MediaItemPtr parent = parentSeriesOf ? parentSeriesOf(*list[i]) : nullptr;
                answer = !parent ? 2 : series.contains(parent->group()) ? 1 : 0;
                if (remembered) byParent.insert(key, answer);
            }
            std::uint8_t& v = verdict[i];
            const bool hidden = answer == 2 ? v == ownGroupHidden : answer == 1;
            v = hidden ? drop : keep;
        }
    }
    SharedMediaList result = std::make_shared<const MediaList>(
        keepInParallel(list, [&] { return [&verdict](std::size_t i) { return verdict[i] == keep; }; }));
    catalog_ = CatalogEntry{items, live, movie, series, std::move(result)};
    return catalog_->result;
}

std::vector<SharedMediaList> VisibleCatalog::release() {
    std::vector<SharedMediaList> held;
    for (std::optional<Entry>& entry : kinds_) {
        if (!entry) continue;
        held.push_back(std::move(entry->source));
        held.push_back(std::move(entry->result));
    }
    if (catalog_) {
        held.push_back(std::move(catalog_->source));
        held.push_back(std::move(catalog_->result));
    }
    clear();
    return held;
}

void VisibleCatalog::clear() {
    for (std::optional<Entry>& entry : kinds_) entry.reset();
    catalog_.reset();
}

}  // namespace oxlen
