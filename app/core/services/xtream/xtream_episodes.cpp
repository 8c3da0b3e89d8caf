/*
 * Flattens the episodes of a series, sent either as an object keyed by season or as a list, into
 * one list of media items. The parser works out a season for each episode and hands both to a
 * collector, which builds the item and groups it by season text. Once everything is added, the
 * groups are emptied in order of first appearance. Values that fit neither shape contribute
 * nothing.
 */
#include "core/services/xtream/xtream_episodes.h"
#include "core/util/text_scan.h"

#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_fields.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace oxlen::xtream {

namespace {

struct Collected {
    MediaItemPtr item;
    // Sort key within the season; empty when the reply has no positive whole number.
    std::optional<std::int64_t> number;
};

struct Season {
    QString text;
    std::vector<Collected> episodes;
};

// Returns null without a usable id, because both the item id and the stream reference are built
// from it.
MediaItemPtr episodeItem(json::Object object, const QString& season, const QString& seriesId) {
    const QString id = field(object, "id");
    if (id.isEmpty()) return nullptr;
    MediaItemData item;
    item.id = QStringLiteral("episode-") + id;
    item.name = field(object, "title", QStringLiteral("Bölüm"));
    item.kind = MediaKind::episode;
    item.url = streamReference(MediaKind::series, id, field(object, "container_extension", QStringLiteral("mp4")));
    const auto infoValue = json::field(object, "info");
    json::Object info;
    if (infoValue && infoValue->get(info) == simdjson::SUCCESS) {
        if (auto image = json::stringValue(json::field(info, "movie_image"))) item.imageUrl = trimmedText(*image);
        item.duration = field(info, "duration");
    }
    item.group = QStringLiteral("Sezon ") + season;
    item.parentId = seriesId;
    return makeItem(std::move(item));
}

// The objects among the members of a list or the values of an object.
std::vector<json::Object> objectMembers(json::Element value) {
    // A scalar yields an empty result, so callers can pass any element without checking its type.
    std::vector<json::Object> out;
    json::Array list;
    json::Object object;
    if (value.get(list) == simdjson::SUCCESS) {
        for (json::Element e : list)
            if (e.get(object) == simdjson::SUCCESS) out.push_back(object);
    } else if (value.get(object) == simdjson::SUCCESS) {
        for (auto [key, member] : object) {
            json::Object inner;
            if (member.get(inner) == simdjson::SUCCESS) out.push_back(inner);
        }
    }
    return out;
}

// Groups episodes by season text while remembering first-seen order, which the hash alone would
// not keep.
class Seasons {
public:
    void add(const QString& season, json::Object episode, const QString& seriesId) {
        auto item = episodeItem(episode, season, seriesId);
        if (!item) return;
        auto it = index_.find(season);
        if (it == index_.end()) {
            // Stores a position rather than a pointer, since growing the vector moves its seasons.
            it = index_.insert(season, seasons_.size());
            seasons_.push_back({season, {}});
        }
        seasons_[*it].episodes.push_back({std::move(item), positiveInt(json::field(episode, "episode_num"))});
    }

    // Moves the items out, so call it once, after the last add.
    MediaList take() {
        MediaList out;
        for (Season& season : seasons_) {
            auto& list = season.episodes;
            // A single unnumbered episode leaves the whole season in reply order, as it would have
            // no place among the numbers.
            const bool numbered = std::all_of(list.begin(), list.end(), [](const Collected& c) { return c.number; });
            if (numbered)
                std::stable_sort(list.begin(), list.end(),
                                 [](const Collected& a, const Collected& b) { return *a.number < *b.number; });
            for (Collected& c : list) out.push_back(std::move(c.item));
        }
        return out;
    }

private:
    std::vector<Season> seasons_;
    QHash<QString, size_t> index_;
};

// Going through a number unifies spellings: "01" and 1 both become season "1". Season 0 is valid
// and does not trigger the fallback.
QString seasonOf(json::Object episode, std::int64_t fallback) {
    return QString::number(nonNegativeInt(json::field(episode, "season")).value_or(fallback));
}

}  // namespace

MediaList parseSeriesEpisodes(const std::optional<json::Element>& episodes, const QString& seriesId) {
    if (!episodes) return {};
    Seasons seasons;
    json::Object keyed;
    json::Array list;
    if (episodes->get(keyed) == simdjson::SUCCESS) {
        for (auto [key, value] : keyed) {
            // The key decides the season here; a "season" field inside the episode is not
            // consulted.
            const QString season = json::toQString(key);
            for (json::Object episode : objectMembers(value)) seasons.add(season, episode, seriesId);
        }
    } else if (episodes->get(list) == simdjson::SUCCESS) {
        std::int64_t position = 0;
        for (json::Element element : list) {
            json::Object object;
            // An object with a scalar "id" is an episode itself; anything else is treated as a
            // container of episodes.
            const bool isEpisode = element.get(object) == simdjson::SUCCESS && [&] {
                const auto id = json::field(object, "id");
                return id && !id->is_object() && !id->is_array();
            }();
            if (isEpisode) {
                seasons.add(seasonOf(object, 1), object, seriesId);
            } else {
                for (json::Object episode : objectMembers(element))
                    seasons.add(seasonOf(episode, position + 1), episode, seriesId);
            }
            // Counts every element, even one that yields no episode, so later containers keep
            // their number.
            ++position;
        }
    }
    return seasons.take();
}

}  // namespace oxlen::xtream
