/*
 * Checks how ids of the old M3U forms are replaced in catalogs, saved favourites and downloads,
 * and how saved tvg-id ids follow their stream when ranks move. The helpers build small item lists
 * and derive the expected ids with the same hash and id functions the parser uses, so no hash is
 * written out by hand. Each migration takes a list and gives back items with an IdMap from old to
 * new id; for favourites the map goes through the remapIds callback of FakeFavorites. Pointer
 * comparisons show that untouched lists and items come back as the same objects. The tests share
 * no state and can run in any order.
 */
#include "core/services/catalog/legacy_id_migrations.h"

#include "core/services/catalog/catalog_transforms.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/m3u/m3u_parser.h"

#include "support/items.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace oxlen;

namespace {

// Tests fill this with designated initializers, so the order of the fields matters: initializers
// must follow the order of declaration, and a field that is left out keeps its default. A test
// names just the fields its case depends on.
struct ItemFields {
    QString id;
    QString url;
    MediaKind kind = MediaKind::live;
    QString name = QStringLiteral("Kanal");
    QString group = QStringLiteral("Grup");
    // Empty means the item has no parent, which differs from a parent whose id is an empty string.
    std::optional<QString> parentId;
};

// Every item has a description, which the migrations keep.
MediaItemPtr item(const ItemFields& fields) {
    return test::item(fields.id, fields.kind,
                      {.name = fields.name,
                       .url = fields.url,
                       .group = fields.group,
                       .description = QStringLiteral("açıklama"),
                       .parentId = fields.parentId});
}

// The group is the same "Diziler" that seriesKey() takes by default, so seriesKey(name) gives the
// key for an episode built here with that name. With another group the expected series ids could
// differ from the migrated ones.
MediaItemPtr episode(const QString& id, const QString& name, const QString& parent,
                     const QString& url = "http://h/e.mp4") {
    return item(
        {.id = id, .url = url, .kind = MediaKind::episode, .name = name, .group = "Diziler", .parentId = parent});
}

// A series item has neither a URL nor a parent; its new id has to come from the episodes that
// point to it.
MediaItemPtr series(const QString& id, const QString& name = "Dizi") {
    return item({.id = id, .kind = MediaKind::series, .name = name, .group = "Diziler"});
}

// The list is const, so a migration that changes something has to build a new one. Comparing two
// SharedMediaList values compares the pointers, which lets a test tell "same list" from "equal
// copy".
SharedMediaList shared(MediaList items) {
    return std::make_shared<const MediaList>(std::move(items));
}

QStringList idsOf(const MediaList& items) {
    QStringList ids;
    for (const MediaItemPtr& i : items) ids << i->id();
    return ids;
}

// Goes through the same two steps as an episode title, first the series name and then the
// canonical key, so "Kurtlar Vadisi S01E01" and "Kurtlar Vadisi S02E01" end in one key.
QString seriesKey(const QString& name, const QString& group = "Diziler") {
    return canonicalSeriesKey(m3uSeriesName(name, group));
}
// The old series id is the fixed prefix and the legacy hash of the series key, so it can be
// computed again from any episode title that gives this key.
QString oldSeriesId(const QString& key) {
    return "m3u-series-" + QString::number(legacyStringHash(key));
}
// The old item id holds the zero-based place in the playlist and the legacy hash of the URL:
// oldItemId(7, url) is "m3u-7-" and then the hash. Both parts must fit an entry before the id may
// be mapped to it.
QString oldItemId(int position, const QString& url) {
    return QStringLiteral("m3u-%1-%2").arg(position).arg(legacyStringHash(url));
}
// The eight-character stream hash inside ids of the form base#hash-rank. It is taken from the
// masked key and not from the URL itself, so a new password leaves it as it is.
QString urlHash8(const QString& url) {
    return stableHash64(m3uFallbackKey(url)).left(8);
}

// The favourites as the migrations see them; the remap is recorded and applied to the lists.
struct FakeFavorites {
    SavedFavoriteIds ids;
    // One entry for each call of remapIds. Tests ask for a size of one to show that all maps were
    // merged into a single call, and for an empty vector to show that no call was made.
    std::vector<IdMap> remaps;

    // The callback keeps a pointer to this object, so the FakeFavorites must outlive the view it
    // returns.
    SavedFavoriteIds view() {
        SavedFavoriteIds v = ids;
        v.remapIds = [this](const IdMap& map) {
            remaps.push_back(map);
            SavedIdRemapFlags flags;
            // A list counts as touched when at least one of its ids is a key of the map. With the
            // watchlist {"keep", saved7} and a map for saved7 the watchlist flag is set, while the
            // flag of an empty list stays off.
            const auto touches = [&](const QStringList& list) {
                return std::any_of(list.begin(), list.end(), [&](const QString& id) { return map.contains(id); });
            };
            flags.watchlist = touches(ids.watchlist);
            flags.recent = touches(ids.recent);
            flags.watched = touches(ids.watched);
            flags.resume = touches(ids.resumeIds);
            return flags;
        };
        return v;
    }
};

TEST(LegacyIdMigrations, CatalogWithoutOldIdsComesBackAsTheSameList) {
    const SharedMediaList catalogs[] = {
        shared({}),
        shared({item({.id = "m3u-v2-0123456789abcdef", .url = "http://h/1.ts"}),
                item({.id = "ch1.tr", .url = "http://h/2.ts"}), series("m3u-series-v2-0123456789abcdef"),
                episode("m3u-v2-1", "Dizi S01E01", "m3u-series-v2-0123456789abcdef"),
                // Old-looking ids on kinds the series migration does not read.
                item({.id = "m3u-series-5", .url = "http://h/3.ts", .kind = MediaKind::movie}),
                item({.id = "x", .kind = MediaKind::movie, .parentId = "m3u-series-5"})}),
    };
    for (const SharedMediaList& catalog : catalogs) {
        const MigratedCatalog items = migrateLegacyM3uItemIds(catalog);
        // Pointer equality: with nothing to migrate, the very same list must come back, not an
        // equal copy. This holds for the empty catalog too.
        EXPECT_EQ(items.items, catalog);
        EXPECT_TRUE(items.idMap.isEmpty());
        const MigratedCatalog series = migrateLegacySeriesIds(catalog);
        EXPECT_EQ(series.items, catalog);
        EXPECT_TRUE(series.idMap.isEmpty());
    }
}

TEST(LegacyIdMigrations, OldItemIdsBecomeV2IdsRankedPerMaskedUrl) {
    // Two passwords of one account mask to the same key; the v2 item with that URL is no repeat.
    const QString a = "http://h:8080/live/u1/p1/101.ts";
    // Differs from a in user, password and outer spaces, yet must count as the same stream. If any
    // of these reached the key, this entry would get a rank 0 id of its own instead of rank 1.
    const QString b = " http://h:8080/live/u2/p2/101.ts ";
    const QString other = "http://h:8080/live/u1/p1/102.ts";
    const MediaItemPtr v2 = item({.id = m3uFallbackId(a, 0), .url = a});
    const MediaItemPtr noUrl = item({.id = "m3u-4-77"});
    const SharedMediaList catalog = shared({
        v2, item({.id = "m3u-1-11", .url = a, .name = "Bir"}), noUrl, item({.id = "m3u-2-22", .url = other}),
        item({.id = "m3u-3-33", .url = b}),
        item({.id = "m3u-1-11", .url = other}),  // the same old id again: its entry wins in the map
    });
    const MigratedCatalog out = migrateLegacyM3uItemIds(catalog);
    ASSERT_NE(out.items, catalog);
    const QString h = m3uFallbackId(a, 0);
    // Ranks count the migrated items per key, in list order. Index 1 is the first old item for a's
    // key and gets rank 0, which has no suffix; index 4 is the second and gets "-1". Index 3 and
    // index 5 do the same for the other URL. Index 0 has the v2 id already and takes no rank, so h
    // stands twice.
    EXPECT_EQ(idsOf(*out.items),
              (QStringList{h, h, "m3u-4-77", m3uFallbackId(other, 0), h + "-1", m3uFallbackId(other, 1)}));
    // Items that need no new id are passed on as the same object: one has a v2 id, the other has
    // an old id but no URL to build a new one from.
    EXPECT_EQ(out.items->at(0), v2);
    EXPECT_EQ(out.items->at(2), noUrl);
    EXPECT_EQ(out.items->at(1)->name(), "Bir");
    EXPECT_EQ(out.items->at(1)->url(), a);
    EXPECT_EQ(out.items->at(1)->description(), "açıklama");
    EXPECT_EQ(
        out.idMap,
        (IdMap{{"m3u-1-11", m3uFallbackId(other, 1)}, {"m3u-2-22", m3uFallbackId(other, 0)}, {"m3u-3-33", h + "-1"}}));
    EXPECT_EQ(catalog->at(1)->id(), "m3u-1-11");  // the input is not changed
}

TEST(LegacyIdMigrations, MigratedItemIdIsTheIdTheParserGivesTheSameEntry) {
    // CDN paths, query secrets and user info: the migrated id must meet the parser's id.
    const QString urls[] = {
        "http://cdn.example/live/news/hd/index.m3u8",
        "http://cdn.example/movie/drama/4k/film.mkv",
        "http://u:p@h.example/a.ts",
        "http://h.example/play.php?token=abc&ch=5",
        "  http://h.example/live/u1/p1/7.ts",
    };
    for (const QString& url : urls) {
        // The playlist has one entry, so the parser gives it rank 0, as the migration does for its
        // single item. The saved id "m3u-0-1" does not hold the real URL hash; the new id must
        // come from the URL alone.
        const MediaList parsed = parseM3uPlaylist("#EXTM3U\n#EXTINF:-1,Kanal\n" + url + "\n").items;
        ASSERT_EQ(parsed.size(), 1u) << url;
        const MigratedCatalog out = migrateLegacyM3uItemIds(shared({item({.id = "m3u-0-1", .url = url})}));
        EXPECT_EQ(out.items->at(0)->id(), parsed[0]->id()) << url;
    }
}

TEST(LegacyIdMigrations, OldSeriesIdsFollowTheirFirstEpisode) {
    const QString keyA = seriesKey("Kurtlar Vadisi S01E01");
    const QString keyB = seriesKey("Başka Dizi S01E01");
    const MediaItemPtr movie = item({.id = "film", .url = "http://h/f.mkv", .kind = MediaKind::movie});
    const MediaItemPtr v2Episode = episode("e0", "Yeni S01E01", "m3u-series-v2-00");
    const SharedMediaList catalog = shared({
        movie,
        series("m3u-series-1", "Kurtlar Vadisi"),
        series("m3u-series-2", "Ölü dizi"),          // no episode points to it: dropped
        series("m3u-series-3", "Kurtlar Vadisi 2"),  // its episodes give series 1's new id: dropped
        series("m3u-series-4", "Başka"),
        v2Episode,
        // Episodes of one old parent with titles of two keys: the first decides.
        episode("e1", "Kurtlar Vadisi S01E01", "m3u-series-1"),
        episode("e2", "Başka Dizi S01E01", "m3u-series-1"),
        episode("e3", "Kurtlar Vadisi S02E01", "m3u-series-3"),
        episode("e4", "Başka Dizi S01E02", "m3u-series-4"),
    });
    const MigratedCatalog out = migrateLegacySeriesIds(catalog);
    const QString newA = m3uSeriesIdFor(keyA);
    const QString newB = m3uSeriesIdFor(keyB);
    // Series 2 has no entry because no episode can tell its new id. Series 1 and 3 both lead to
    // newA, so favourites of either one meet at the series that stays.
    EXPECT_EQ(out.idMap, (IdMap{{"m3u-series-1", newA}, {"m3u-series-3", newA}, {"m3u-series-4", newB}}));
    // The ten items shrink to eight as series 2 and 3 are dropped; the rest keep their order. That
    // moves e1 from index 6 to index 4, which the index-based checks below rely on.
    EXPECT_EQ(idsOf(*out.items), (QStringList{"film", newA, newB, "e0", "e1", "e2", "e3", "e4"}));
    EXPECT_EQ(out.items->at(0), movie);
    EXPECT_EQ(out.items->at(3), v2Episode);
    EXPECT_EQ(out.items->at(1)->name(), "Kurtlar Vadisi");
    const QStringList parents = {*out.items->at(4)->parentId(), *out.items->at(5)->parentId(),
                                 *out.items->at(6)->parentId(), *out.items->at(7)->parentId()};
    // The second value is e2: its own title gives key B, but it follows its old parent, and e1 has
    // already tied that parent to newA. Episodes of one old series are not split up.
    EXPECT_EQ(parents, (QStringList{newA, newA, newA, newB}));
}

// The prefix decides, and no digits need to follow it: the bare "m3u-series-" is old. Only a "v2-"
// right after the prefix makes the id a current one, and letter case counts.
TEST(LegacyIdMigrations, IsLegacyM3uSeriesId) {
    const struct {
        const char* id;
        bool legacy;
    } cases[] = {
        {"m3u-series-123", true},
        {"m3u-series-", true},
        {"m3u-series-v2-0123abcd", false},
        {"m3u-v2-0123abcd", false},
        {"m3u-12-34", false},
        {"M3U-SERIES-1", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLegacyM3uSeriesId(QString(c.id)), c.legacy) << c.id;
}

TEST(LegacyIdMigrations, SavedOldItemIdsFindTheirEntryInTheParse) {
    MediaList raw;
    for (int i = 0; i < 9; ++i) {
        const QString url = QStringLiteral("http://h/live/u/p/%1.ts").arg(i);
        raw.push_back(item({.id = m3uFallbackId(url, 0), .url = url}));
    }
    raw[3] = item({.id = "ch3.tr", .url = "http://h/live/u/p/3.ts"});  // no v2 id: not the entry
    const QString url7 = raw[7]->url();
    // Just the first id maps. Position 3 holds an entry with a tvg-id; position 6 has another URL
    // than the hash says; "07" is not how a position is written; 40 lies past the nine entries;
    // and the last number does not fit an integer, which must end in no match and not in a wrapped
    // position.
    const IdMap map =
        legacyItemIdMapFromRaw(raw, {oldItemId(7, url7), oldItemId(3, "http://h/live/u/p/3.ts"), oldItemId(6, url7),
                                     "m3u-07-" + QString::number(legacyStringHash(url7)), oldItemId(40, url7),
                                     "m3u-99999999999999999999999-1"});
    EXPECT_EQ(map, (IdMap{{oldItemId(7, url7), raw[7]->id()}}));
    EXPECT_TRUE(legacyItemIdMapFromRaw(raw, {}).isEmpty());
}

TEST(LegacyIdMigrations, RemapRenamesSavedOldIdsThroughTheFavorites) {
    const QString url7 = "http://h/movie/u/p/7.mkv";
    MediaList raw;
    // Fills places 0 to 6 so that the wanted entry stands at index 7, the position written in
    // saved7.
    for (int i = 0; i < 8; ++i) raw.push_back(item({.id = QStringLiteral("m3u-v2-%1").arg(i), .url = "http://h/x.ts"}));
    raw[7] = item({.id = m3uFallbackId(url7, 0), .url = url7});
    const QString saved7 = oldItemId(7, url7);

    FakeFavorites favorites;
    favorites.ids.watchlist = {"keep", saved7};
    favorites.ids.resumeIds = {saved7};
    // "keep" has no old form and stays out of the map. The saved id stands in two lists, but one
    // map entry and one call serve both.
    EXPECT_EQ(remapLegacySeriesFavorites(favorites.view(), {}, &raw),
              (SavedIdRemapFlags{.resume = true, .watchlist = true}));
    ASSERT_EQ(favorites.remaps.size(), 1u);
    EXPECT_EQ(favorites.remaps[0], (IdMap{{saved7, raw[7]->id()}}));

    // The stored catalog's own map wins, and its entry is not looked up again.
    FakeFavorites mapped;
    mapped.ids.recent = {saved7};
    remapLegacySeriesFavorites(mapped.view(), {}, &raw, {.legacyIds = {{saved7, "from-catalog"}}});
    ASSERT_EQ(mapped.remaps.size(), 1u);
    EXPECT_EQ(mapped.remaps[0], (IdMap{{saved7, "from-catalog"}}));

    // Without the parse an old id no map names stays.
    FakeFavorites alone;
    alone.ids.watched = {saved7};
    // Without the parse there is nothing to check position and hash against, so the id is kept as
    // it is instead of being guessed.
    EXPECT_EQ(remapLegacySeriesFavorites(alone.view(), {}, nullptr), kNoSavedIdChanges);
    EXPECT_TRUE(alone.remaps.empty());
}

TEST(LegacyIdMigrations, RemapMapsSavedOldSeriesIdsToCurrentSeries) {
    const QString key = seriesKey("Kurtlar Vadisi S01E01");
    const QString newId = m3uSeriesIdFor(key);
    const MediaList episodes = {
        episode("e1", "Kurtlar Vadisi S01E01", newId),
        episode("e2", "Kurtlar Vadisi S01E02", "m3u-series-v2-other"),  // the same key: the first decides
        episode("e3", "Başka S01E01", "m3u-series-9"),                  // no v2 parent: not read
    };
    FakeFavorites favorites;
    // The second id has the old form, but no episode title hashes to it, so it gets no entry and
    // the favourite stays.
    favorites.ids.watchlist = {oldSeriesId(key), "m3u-series-404"};
    // The map is computed backwards: each episode's title gives a key, the key gives the old
    // series id, and the episode's present parent is the new id. Here e1 leads from
    // oldSeriesId(key) to newId.
    remapLegacySeriesFavorites(favorites.view(), episodes, nullptr);
    ASSERT_EQ(favorites.remaps.size(), 1u);
    EXPECT_EQ(favorites.remaps[0], (IdMap{{oldSeriesId(key), newId}}));

    // An entry of the stored catalog's series map wins over the computed one.
    FakeFavorites stored;
    stored.ids.watchlist = {oldSeriesId(key)};
    remapLegacySeriesFavorites(stored.view(), episodes, nullptr,
                               {.legacyParents = {{oldSeriesId(key), "m3u-series-v2-s"}}});
    ASSERT_EQ(stored.remaps.size(), 1u);
    EXPECT_EQ(stored.remaps[0], (IdMap{{oldSeriesId(key), "m3u-series-v2-s"}}));
    EXPECT_EQ(legacySeriesIdMap(episodes, {{oldSeriesId(key), "x"}}), (IdMap{{oldSeriesId(key), "x"}}));
}

TEST(LegacyIdMigrations, RemapWithNothingToMapLeavesTheFavoritesAlone) {
    const MediaList episodes = {episode("e1", "Dizi S01E01", "m3u-series-v2-1")};
    const MediaList raw = {item({.id = "a", .url = "http://h/a.ts"})};
    FakeFavorites favorites;
    favorites.ids.watchlist = {"a", "b"};
    // A v2 item id is current already. As no saved id has an old form, remapIds must not be called
    // at all, even though an episode list, a parse and an old catalog are given.
    favorites.ids.resumeIds = {"m3u-v2-1"};
    const SavedIdRemapFlags flags = remapLegacySeriesFavorites(favorites.view(), episodes, &raw, {.oldCatalog = &raw});
    EXPECT_EQ(flags, kNoSavedIdChanges);
    EXPECT_TRUE(favorites.remaps.empty());
    // A series map that finds nothing for the saved ids still goes through the one remap.
    FakeFavorites parents;
    remapLegacySeriesFavorites(parents.view(), {}, nullptr, {.legacyParents = {{"m3u-series-1", "m3u-series-v2-1"}}});
    ASSERT_EQ(parents.remaps.size(), 1u);
    EXPECT_EQ(parents.remaps[0], (IdMap{{"m3u-series-1", "m3u-series-v2-1"}}));
}

TEST(LegacyIdMigrations, TvgIdRanksFollowTheSameStreamAfterARefresh) {
    const QString url1 = "http://h/live/u1/p1/1.ts";
    const QString url2 = "http://h/live/u1/p1/2.ts";
    const QString h2 = urlHash8(url2);
    // The form is base, "#", stream hash, "-" and rank. The rank depends on which other streams
    // share the base, so a refresh can change it while base and hash stay.
    const QString staleId = "abc#" + h2 + "-2";
    const MediaList oldCatalog = {
        item({.id = "abc#" + urlHash8(url1) + "-0", .url = url1}),
        item({.id = staleId, .url = url2}),
    };
    // The rank moved: the same stream (new password, same masked key) is now rank 1.
    const MediaList newItems = {
        item({.id = "abc#" + urlHash8(url1) + "-0", .url = url1}),
        item({.id = "abc#" + h2 + "-1", .url = "http://h/live/u1/p9/2.ts"}),
        item({.id = "xyz", .url = url2}),  // another base: no candidate
    };
    // Rank 2 is gone from the new list, and the item with the same base and masked URL now has
    // rank 1. "gone" is in neither list and has no hash to read, so it gets no entry.
    EXPECT_EQ(m3uTvgIdRemap(oldCatalog, newItems, {staleId, "gone"}), (IdMap{{staleId, "abc#" + h2 + "-1"}}));

    // Through the remap, only with both the parse and the old catalog.
    FakeFavorites favorites;
    favorites.ids.watched = {staleId};
    EXPECT_EQ(remapLegacySeriesFavorites(favorites.view(), {}, &newItems, {.oldCatalog = &oldCatalog}),
              (SavedIdRemapFlags{.watched = true}));
    ASSERT_EQ(favorites.remaps.size(), 1u);
    EXPECT_EQ(favorites.remaps[0], (IdMap{{staleId, "abc#" + h2 + "-1"}}));
    FakeFavorites noOld;
    noOld.ids.watched = {staleId};
    // No old catalog is passed here. The call then leaves the tvg-id step out, although the saved
    // id itself holds a hash that m3uTvgIdRemap could read.
    EXPECT_EQ(remapLegacySeriesFavorites(noOld.view(), {}, &newItems), kNoSavedIdChanges);
    FakeFavorites noRaw;
    noRaw.ids.watched = {staleId};
    EXPECT_EQ(remapLegacySeriesFavorites(noRaw.view(), {}, nullptr, {.oldCatalog = &oldCatalog}), kNoSavedIdChanges);
    EXPECT_TRUE(noOld.remaps.empty());
    EXPECT_TRUE(noRaw.remaps.empty());
}

TEST(LegacyIdMigrations, TvgIdRemapTakesTheFirstFitOnceAndSkipsTakenIds) {
    const QString url = "http://h/live/u/p/5.ts";
    const QString h = urlHash8(url);
    const QString staleA = "abc#" + h + "-3";
    const QString staleB = "abc#" + h + "-4";
    const MediaList oldCatalog = {item({.id = staleA, .url = url}), item({.id = staleB, .url = " " + url}),
                                  item({.id = "abc#" + h + "-0", .url = url})};
    const MediaList newItems = {
        item({.id = "abc#" + h + "-2", .url = url}), item({.id = "abc#" + h + "-1", .url = url}),
        item({.id = "abc#" + h + "-0", .url = url}),  // an id of the old catalog: never a new id
        item({.id = "abc~" + h + "-0", .url = url}),  // clash suffix: not a candidate
    };
    // Neither the saved ids nor the new items are given in rank order, yet the result is fixed:
    // "-3" takes "-1" and "-4" takes "-2". Each new id is used once, so two favourites do not melt
    // into one.
    EXPECT_EQ(m3uTvgIdRemap(oldCatalog, newItems, {staleB, staleA}),
              (IdMap{{staleA, "abc#" + h + "-1"}, {staleB, "abc#" + h + "-2"}}));

    // An old item without a URL gives no fit; a different masked URL does not fit.
    const MediaList noUrl = {item({.id = staleA, .url = "  "})};
    // The stale id still holds the hash h, which fits newItems. But an item found in the old
    // catalog is judged by its URL, and one of blanks only counts as having none.
    EXPECT_TRUE(m3uTvgIdRemap(noUrl, newItems, {staleA}).isEmpty());
    const MediaList otherUrl = {item({.id = staleA, .url = "http://h/live/u/p/6.ts"})};
    EXPECT_TRUE(m3uTvgIdRemap(otherUrl, newItems, {staleA}).isEmpty());
}

TEST(LegacyIdMigrations, TvgIdRemapReadsStaleIdsMissingFromTheOldCatalog) {
    const QString url = "http://h/live/u/p/5.ts";
    const QString h = urlHash8(url);
    ASSERT_NE(h, h.toUpper());  // the upper-case case below needs a letter in the hash
    const MediaList newItems = {item({.id = "ab#c", .url = url}), item({.id = "abc", .url = url}),
                                item({.id = "a\nb", .url = url})};
    // With no old catalog, base and hash must be read from the id text: base, "#", eight
    // lower-case hash characters, "-" and digits, then perhaps one more "-" and digits. "abc#" + h
    // + "-2" gives base "abc" and hash h, and the new item "abc" has a URL with that hash.
    // Anything shorter, longer or in upper case maps to nothing.
    const struct {
        QString stale;
        QString expected;  // "" when nothing maps
    } cases[] = {
        {"abc#" + h + "-2", "abc"},
        {"abc#" + h + "-2-7", "abc"},
        {"ab#c#" + h + "-0", "ab#c"},       // the base runs to the last "#"
        {"abc#" + h.toUpper() + "-2", ""},  // the hash is lower case only
        {"abc#" + h.left(7) + "-2", ""},
        {"abc#" + h + "-", ""},
        {"abc#" + h + "-2-", ""},
        {"abc#" + h + "-2x", ""},
        {"abc#" + h, ""},
        {"a\nb#" + h + "-0", ""},     // "." stops at line ends
        {"abc#00000000-1", ""},       // another stream's hash
        {"abc", ""},                  // still there
        {"m3u-abc#" + h + "-1", ""},  // the M3U id forms are never remapped
        {"abc~" + h + "-1", ""},
    };
    for (const auto& c : cases) {
        const IdMap map = m3uTvgIdRemap({}, newItems, {c.stale});
        if (c.expected.isEmpty())
            EXPECT_TRUE(map.isEmpty()) << c.stale;
        else
            EXPECT_EQ(map, (IdMap{{c.stale, c.expected}})) << c.stale;
    }
    EXPECT_TRUE(m3uTvgIdRemap({}, {}, {"abc#" + h + "-2"}).isEmpty());
    EXPECT_TRUE(m3uTvgIdRemap({}, newItems, {}).isEmpty());
}

TEST(LegacyIdMigrations, TvgIdRemapFollowsTheParsersIdsWhenARankShifts) {
    // Three streams share a tvg-id; the first (by key) leaves the playlist and the ranks of the
    // other two move down. CDN paths: the key must be the one the parser hashes.
    const QString a = "http://cdn.example/live/news/hd/a.m3u8";
    const QString b = "http://cdn.example/live/news/hd/b.m3u8";
    const QString c = "http://cdn.example/live/news/hd/c.m3u8";
    // Gives every stream the same tvg-id, so the parser has to tell them apart by hash and rank.
    const auto parse = [](const QStringList& urls) {
        QString text = "#EXTM3U\n";
        for (const QString& url : urls) text += "#EXTINF:-1 tvg-id=\"abc\",Haber\n" + url + "\n";
        return parseM3uPlaylist(text).items;
    };
    // Finds an item by its URL because the ids are what changes between the two parses. A URL that
    // is not in the list gives a null string.
    const auto idOf = [](const MediaList& items, const QString& url) {
        for (const MediaItemPtr& i : items)
            if (i->url() == url) return i->id();
        return QString();
    };
    const MediaList before = parse({c, a, b});
    const MediaList after = parse({b, c});
    // Makes sure the ranks really moved. If the ids were equal in both parses, the remap would
    // have nothing to do and the test would prove nothing.
    ASSERT_NE(idOf(before, b), idOf(after, b));
    ASSERT_NE(idOf(before, c), idOf(after, c));
    const QSet<QString> saved = {idOf(before, a), idOf(before, b), idOf(before, c)};
    // The id of a is saved as well but has no entry here: its stream left the playlist, and its
    // favourite must not pass to b or c.
    const IdMap expected = {{idOf(before, b), idOf(after, b)}, {idOf(before, c), idOf(after, c)}};
    EXPECT_EQ(m3uTvgIdRemap(before, after, saved), expected);
    // Without the old items the hash in the saved ids tells the streams apart just as well.
    EXPECT_EQ(m3uTvgIdRemap({}, after, saved), expected);
}

TEST(LegacyIdMigrations, LongCatalogsAreReadWholeInListOrder) {
    // Lists this long are scanned in parts; what the parts find must come out as one pass would.
    const QString url = "http://h/live/u/p/1.ts";
    const QString h = urlHash8(url);
    MediaList items;
    for (int i = 0; i < 30000; ++i)
        items.push_back(
            item({.id = QStringLiteral("kanal-ş-%1").arg(i), .url = QStringLiteral("http://h/%1.ts").arg(i)}));
    const SharedMediaList plain = shared(items);
    EXPECT_EQ(migrateLegacyM3uItemIds(plain).items, plain);
    EXPECT_EQ(migrateLegacySeriesIds(plain).items, plain);

    MediaList withOld = items;
    withOld[29990] = item({.id = "m3u-29990-5", .url = url});
    withOld[17000] = item({.id = "m3u-17000-5", .url = url});
    withOld[25000] = item({.id = "m3u-١-2", .url = url});  // not ASCII digits: no old id
    withOld[26000] = episode("ep", "Dizi S01E01", "m3u-series-1");
    const MigratedCatalog out = migrateLegacyM3uItemIds(shared(withOld));
    // The item at 17000 comes first in the list and gets rank 0, the one at 29990 gets rank 1. If
    // each part of the scan counted from zero on its own, both could get the same id.
    EXPECT_EQ(out.idMap, (IdMap{{"m3u-17000-5", m3uFallbackId(url, 0)}, {"m3u-29990-5", m3uFallbackId(url, 1)}}));
    EXPECT_EQ(out.items->at(25000), withOld[25000]);
    EXPECT_EQ(out.items->at(16999), withOld[16999]);
    // Runs on the output of the item migration, so the two steps work one after the other. The
    // parent changes although the list has no series item with the id "m3u-series-1".
    EXPECT_EQ(migrateLegacySeriesIds(out.items).items->at(26000)->parentId(), m3uSeriesIdFor(seriesKey("Dizi S01E01")));

    // The stale id's first item in the old catalog decides, however far apart the two are.
    const QString staleId = "kanal-ş#" + h + "-2";
    MediaList oldCatalog = items;
    oldCatalog[20000] = item({.id = staleId, .url = url});
    oldCatalog[29000] = item({.id = staleId, .url = "http://h/other.ts"});
    MediaList newItems = items;
    newItems[28000] = item({.id = "kanal-ş#" + h + "-0", .url = url});
    newItems[1000] = item({.id = "kanal-ş#" + h + "-1", .url = "http://h/other.ts"});
    // The item at 20000 comes first and has url, so the new item with that URL and id "-0" fits.
    // "kanal-ş-5" is still in the new list and needs no entry.
    EXPECT_EQ(m3uTvgIdRemap(oldCatalog, newItems, {staleId, "kanal-ş-5"}), (IdMap{{staleId, "kanal-ş#" + h + "-0"}}));
    std::swap(oldCatalog[20000], oldCatalog[29000]);
    // After the swap the first item has the other URL, so the fit is "-1". The URL decides here:
    // that new id holds the hash h too, though its item's URL is another.
    EXPECT_EQ(m3uTvgIdRemap(oldCatalog, newItems, {staleId}), (IdMap{{staleId, "kanal-ş#" + h + "-1"}}));
}

// The time ends in 123 milliseconds, so a copy that rounds to seconds would be noticed. The file
// path is built from the id before the migration and must stay, since the file on disk is not
// renamed.
DownloadRecord record(const MediaItemPtr& item, std::optional<QString> owner = std::nullopt) {
    return DownloadRecord({.item = item,
                           .filePath = "/d/" + item->id() + ".mp4",
                           .createdAt = QDateTime::fromMSecsSinceEpoch(1710504000123),
                           .profileId = std::move(owner)});
}

TEST(LegacyIdMigrations, DownloadIdsMoveUnlessTheNewIdIsInUse) {
    const QString url = "http://h/movie/u/p/9.mkv";
    const QString v2 = m3uFallbackId(url, 0);
    // All items of a case share one URL and so compete for one v2 id. In the first case "m3u-1-1"
    // takes it and "m3u-2-2" keeps its old id, as two downloads must not end up with the same one.
    // In the fourth the map sends the first to "mapped", which leaves the v2 id for the second.
    const struct {
        const char* name;
        std::vector<QString> recordIds;
        std::vector<QString> pendingIds;
        IdMap map;
        std::vector<QString> recordsAfter;
        std::vector<QString> pendingAfter;
    } cases[] = {
        {"two pending of one URL: the first moves", {}, {"m3u-1-1", "m3u-2-2"}, {}, {}, {v2, "m3u-2-2"}},
        {"a record holding the v2 id keeps both", {v2}, {"m3u-1-1", "m3u-2-2"}, {}, {v2}, {"m3u-1-1", "m3u-2-2"}},
        {"records first", {"m3u-3-3"}, {"m3u-1-1"}, {}, {v2}, {"m3u-1-1"}},
        {"the catalog's map first", {}, {"m3u-1-1", "m3u-2-2"}, {{"m3u-1-1", "mapped"}}, {}, {"mapped", v2}},
        {"nothing old", {"a"}, {"b"}, {}, {"a"}, {"b"}},
    };
    for (const auto& c : cases) {
        std::vector<DownloadRecord> records;
        for (const QString& id : c.recordIds)
            records.push_back(record(item({.id = id, .url = url, .kind = MediaKind::movie}), "src"));
        MediaList pending;
        for (const QString& id : c.pendingIds)
            pending.push_back(item({.id = id, .url = url, .kind = MediaKind::movie}));
        const MigratedDownloads out = migrateLegacyDownloadIds(records, pending, c.map);
        ASSERT_EQ(out.records.size(), records.size()) << c.name;
        ASSERT_EQ(out.pending.size(), pending.size()) << c.name;
        std::vector<QString> recordsAfter, pendingAfter;
        // Worked out from the pointers: an item that is another object than before counts as a
        // change. The flag returned by the migration must agree with this, in the case where
        // nothing is old as well.
        bool changed = false;
        for (size_t i = 0; i < records.size(); ++i) {
            recordsAfter.push_back(out.records[i].item()->id());
            EXPECT_EQ(out.records[i].filePath(), records[i].filePath()) << c.name;
            EXPECT_EQ(out.records[i].createdAt(), records[i].createdAt()) << c.name;
            EXPECT_EQ(out.records[i].profileId(), "src") << c.name;
            changed = changed || out.records[i].item() != records[i].item();
        }
        for (size_t i = 0; i < pending.size(); ++i) {
            pendingAfter.push_back(out.pending[i]->id());
            if (out.pending[i]->id() == pending[i]->id()) {
                EXPECT_EQ(out.pending[i], pending[i]) << c.name;  // unchanged items stay the same object
            }
            changed = changed || out.pending[i] != pending[i];
        }
        EXPECT_EQ(recordsAfter, c.recordsAfter) << c.name;
        EXPECT_EQ(pendingAfter, c.pendingAfter) << c.name;
        EXPECT_EQ(out.changed, changed) << c.name;
    }
}

TEST(LegacyIdMigrations, DownloadEpisodesGetTheirNewParentEvenWhenTheirIdStays) {
    const MediaItemPtr kept = episode("v2-ep", "Kurtlar Vadisi S01E03", "m3u-series-8");
    // The empty URL leaves no way to build a new item id, but the title still gives the series
    // key, so the parent can be replaced on its own.
    const MediaItemPtr recorded = episode("m3u-5-5", "Kurtlar Vadisi S01E04", "m3u-series-8", "");
    const MigratedDownloads out = migrateLegacyDownloadIds({record(recorded)}, {kept}, {});
    EXPECT_TRUE(out.changed);
    // Episodes 3 and 4 share one series key, so this parent is expected for the pending item and
    // for the record. No series item and no map entry is needed for it.
    const QString parent = m3uSeriesIdFor(seriesKey("Kurtlar Vadisi S01E03"));
    EXPECT_EQ(out.pending[0]->id(), "v2-ep");
    EXPECT_EQ(out.pending[0]->parentId(), parent);
    // An old id without URL and without map entry keeps its id.
    EXPECT_EQ(out.records[0].item()->id(), "m3u-5-5");
    EXPECT_EQ(out.records[0].item()->parentId(), parent);
    EXPECT_EQ(out.records[0].profileId(), std::nullopt);
}

// With convertXtream a movie URL with user and password in its path becomes a short form without
// host and login; without it the two parts are masked in place. A login before the host is masked
// even when the flag is set, because that URL does not have the Xtream path form.
TEST(LegacyIdMigrations, SanitizeMigratedDownloadItem) {
    const struct {
        const char* url;
        bool convertXtream;
        const char* stored;
    } cases[] = {
        {"http://h:8080/movie/u1/p1/55.mkv", true, "oxlen-xtream://movie/55.mkv"},
        {"http://h:8080/movie/u1/p1/55.mkv", false, "http://h:8080/movie/***/***/55.mkv"},
        {"http://u:p@h/a.mp4", true, "http://***:***@h/a.mp4"},
        {"http://h/a.mp4", true, "http://h/a.mp4"},
        {"oxlen-xtream://movie/55.mkv", true, "oxlen-xtream://movie/55.mkv"},
    };
    for (const auto& c : cases) {
        const MediaItemPtr original = item({.id = "m", .url = c.url, .kind = MediaKind::movie});
        const MediaItemPtr stored = sanitizeMigratedDownloadItem(original, c.convertXtream);
        EXPECT_EQ(stored->url(), c.stored) << c.url;
        EXPECT_EQ(original->url(), c.url);
        // When the URL needs no change, the same item must come back and not a copy, so callers
        // can tell by the pointer that nothing happened.
        if (QString(c.url) == c.stored) {
            EXPECT_EQ(stored, original) << c.url;
        }
    }
}

}  // namespace
