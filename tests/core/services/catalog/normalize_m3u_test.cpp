/*
 * Pins down how normalizeM3u turns a flat playlist into a catalog with series. It settles the kind
 * of live and movie entries from title, group and url, gathers episodes under series built from
 * their titles, and returns the other items, then the series, then the episodes. A set of logo
 * keys, built before the call, tells it which images came from the playlist. The later tests use a
 * generated catalog to check order, repeated runs and the worker path.
 */
#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/catalog_transforms.h"
#include "support/futures.h"
#include "support/items.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

struct ItemFields {
    QString id;
    QString name;
    MediaKind kind;
    QString url;
    QString group = "Grup";
    QString imageUrl = {};
};

MediaItemPtr item(const ItemFields& s) {
    MediaItemData m = test::itemData(s.id, s.kind, {.url = s.url, .imageUrl = s.imageUrl, .group = s.group});
    m.name = s.name;  // an empty name stays empty
    return makeItem(std::move(m));
}

// Callers pass the key in its folded form, so the show "Mavi Kapı" is given as "mavi kapi".
QString seriesIdOf(const QString& key) {
    return m3uSeriesIdFor(key);
}

QStringList ids(const MediaList& items) {
    QStringList out;
    for (const auto& i : items) out << i->id();
    return out;
}

TEST(NormalizeM3u, OthersThenSeriesThenEpisodesSeriesBySeries) {
    const QString a = seriesIdOf("mavi kapi");
    const QString b = seriesIdOf("kirmizi oda");
    const MediaList input = {
        item({"live1", "Haber HD", MediaKind::live, "http://h/live/u/p/1.ts"}),
        item({"a1", "Mavi Kapı S02E10", MediaKind::episode, "http://h/series/u/p/10.mp4"}),
        item({"movie1", "Film", MediaKind::movie, "http://h/movie/u/p/2.mkv"}),
        item({"b1", "Kırmızı Oda S01E01", MediaKind::episode, "http://h/series/u/p/11.mp4"}),
        item({"a2", "Mavi Kapı 2x11", MediaKind::episode, "http://h/series/u/p/12.mp4"}),
        item({"s1", "Bir Dizi", MediaKind::series, "http://h/series/u/p/13"}),  // with url: an item like any
        item({"old", "Eski", MediaKind::series, ""}),                           // synthetic: dropped
        item({"b2", "Kırmızı Oda S01E02", MediaKind::episode, "http://h/series/u/p/14.mp4"}),
    };
    const MediaList out = normalizeM3u(input, {});
    // a comes before b because a1 is met before b1. a2 follows b1 in the input but moves up beside
    // a1, since episodes are listed show by show; within a show they keep their input order.
    EXPECT_EQ(ids(out), QStringList({"live1", "movie1", "s1", a, b, "a1", "a2", "b1", "b2"}));
    EXPECT_EQ(out[0], input[0]);  // unchanged items are the same objects
    EXPECT_EQ(out[2], input[5]);
    EXPECT_EQ(out[3]->name(), "Mavi Kapı");
    EXPECT_EQ(out[3]->kind(), MediaKind::series);
    EXPECT_EQ(out[4]->name(), "Kırmızı Oda");
    for (int i : {5, 6}) EXPECT_EQ(out[i]->parentId(), a);
    for (int i : {7, 8}) EXPECT_EQ(out[i]->parentId(), b);
    EXPECT_EQ(input[1]->parentId(), std::nullopt);  // the input is not changed
    EXPECT_TRUE(normalizeM3u({}, {}).empty());
}

TEST(NormalizeM3u, KindsAreInferredAgainExceptForSeriesAndEpisodes) {
    const MediaList out = normalizeM3u(
        {
            item({"m", "Mavi Kapı S01E03", MediaKind::movie, "http://h/vod/3.mp4", "Filmler"}),
            item({"l", "Mavi Kapı S01E04", MediaKind::live, "http://h/vod/4.mkv", ""}),
            item({"t", "Mavi Kapı S01E05", MediaKind::live, "http://h/x/5.ts", ""}),  // no video file: live
            item({"v", "Yol", MediaKind::live, "http://h/v/6.mp4", ""}),              // a video file: a movie
            item({"e", "Nothing to strip", MediaKind::episode, "http://h/live/7.ts", "Belgesel"}),
        },
        {});
    // m, t and v are no episodes and keep their input order at the front. l came in as live, but
    // its video file and the S01E04 in its title make it an episode, so it moves behind the series
    // together with e.
    ASSERT_EQ(ids(out),
              QStringList({"m", "t", "v", seriesIdOf("mavi kapi"), seriesIdOf("belgesel nothing to strip"), "l", "e"}));
    EXPECT_EQ(out[0]->kind(), MediaKind::movie);  // a movie word in the group
    EXPECT_EQ(out[1]->kind(), MediaKind::live);
    EXPECT_EQ(out[2]->kind(), MediaKind::movie);
    EXPECT_EQ(out[5]->kind(), MediaKind::episode);
    // e has no episode marker to cut off, so its group goes in front of the title, and the key
    // behind the series id is made from both.
    EXPECT_EQ(out[4]->name(), "Belgesel - Nothing to strip");
}

TEST(NormalizeM3u, SeriesItemFromItsEpisodes) {
    MediaItemData e1 =
        item({"e1", "Mavi Kapı - Bölüm 1", MediaKind::episode, "http://h/1.mp4", "Yerli", "http://img/1"})->data();
    e1.year = "2019";
    e1.parentId = "somewhere-else";
    MediaItemData e2 = item({"e2", "TR: Mavi Kapı S01E02", MediaKind::episode, "http://h/2.mp4", "Diğer", ""})->data();
    e2.description = "second";
    e2.rating = 0.0;
    e2.httpHeaders = {{"Referer", "r"}};
    e2.channelNumber = 5;
    MediaItemData e3 =
        item({"e3", "Mavi Kapı 1x03", MediaKind::episode, "http://h/3.mp4", "Yerli", "http://img/3"})->data();
    e3.description = "third";
    e3.genre = "Dram";
    e3.rating = 9.0;
    e3.duration = "45:00";
    // e1's image came from the playlist, e3's from elsewhere: the poster is e3's.
    const QSet<QString> logos = {m3uLogoKey(e1)};
    const MediaList out = normalizeM3u({makeItem(e1), makeItem(e2), makeItem(e3)}, logos);
    ASSERT_EQ(out.size(), 4u);
    const MediaItem& s = *out[0];
    EXPECT_EQ(s.id(), seriesIdOf("mavi kapi"));
    EXPECT_EQ(s.name(), "Mavi Kapı");
    EXPECT_EQ(s.kind(), MediaKind::series);
    EXPECT_EQ(s.url(), "");
    // e1 is passed over because its logo key is in logos, and e2 has no image.
    EXPECT_EQ(s.imageUrl(), "http://img/3");
    EXPECT_EQ(s.group(), "Yerli");
    // Text fields come from the first episode that has one: e2's description wins over e3's, while
    // the genre and duration are not found before e3.
    EXPECT_EQ(s.description(), "second");
    EXPECT_EQ(s.year(), "2019");
    EXPECT_EQ(s.genre(), "Dram");
    EXPECT_EQ(s.duration(), "45:00");
    EXPECT_EQ(s.rating(), 0.0);  // set, even though zero
    EXPECT_FALSE(s.parentId());
    // Headers and channel number are not carried over to the series; e2 itself keeps both, as
    // checked below.
    EXPECT_TRUE(s.httpHeaders().isEmpty());
    EXPECT_EQ(s.channelNumber(), 0);
    EXPECT_EQ(out[1]->parentId(), s.id());  // re-pointed from elsewhere
    EXPECT_EQ(out[2]->httpHeaders(), e2.httpHeaders);
    EXPECT_EQ(out[2]->channelNumber(), 5);

    // Every image from the playlist: the first one.
    EXPECT_EQ(normalizeM3u({makeItem(e1), makeItem(e3)}, {m3uLogoKey(e1), m3uLogoKey(e3)})[0]->imageUrl(),
              "http://img/1");
    EXPECT_EQ(normalizeM3u({makeItem(e2)}, {})[0]->imageUrl(), "");
    // A logo id joins the episode's id and url with an underscore. e2 has no image and so adds
    // none.
    EXPECT_EQ(m3uLogoIdsOfEpisodes({makeItem(e1), makeItem(e2), makeItem(e3)}),
              QSet<QString>({"e1_http://h/1.mp4", "e3_http://h/3.mp4"}));
}

TEST(NormalizeM3u, LongTitlesEndingInALineBreak) {
    // Every " - Episode 1" is a candidate of the episode patterns, and each one used to scan on to
    // the line break at the end: seconds for this one title.
    QString title;
    while (title.size() < 100'000) title += QStringLiteral("Episode 1 - ");
    // The loop stops at 8334 repeats of 12 characters, 100008 in all, and this adds the line
    // separator. The expected name is four characters shorter and so ends in "Episode 1".
    title += QChar(0x2028);
    const QString series = title.left(title.size() - 4);  // without " - " and the line break
    EXPECT_EQ(m3uSeriesName(title, "Grup"), series);
    const MediaList out = normalizeM3u({item({"e1", title, MediaKind::episode, "http://h/1.mp4"})}, {});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->kind(), MediaKind::series);
    EXPECT_EQ(out[0]->name(), series);
    EXPECT_EQ(out[1]->parentId(), out[0]->id());
    EXPECT_FALSE(normalizeForMetadataMatching(title).isEmpty());
}

TEST(NormalizeM3u, ShortestNameWinsAndTheFirstOnATie) {
    const MediaList out = normalizeM3u(
        {
            item({"1", "Mavi Kapi! S01E01", MediaKind::episode, "u1"}),
            item({"2", "Mavi Kapı S01E02", MediaKind::episode, "u2"}),
            item({"3", "mavi kapi S01E03", MediaKind::episode, "u3"}),
            item({"4", "Мавы S01E01", MediaKind::episode, "u4"}),  // another script: the empty key
            item({"5", "Звёзды S01E01", MediaKind::episode, "u5"}),
        },
        {});
    // Five episodes and two series: the three spellings of Mavi Kapı fold to one key, and the two
    // Cyrillic titles share another.
    ASSERT_EQ(out.size(), 7u);
    // Name 1 has 10 characters with its exclamation mark, names 2 and 3 have 9; 2 comes first and
    // gives the name.
    EXPECT_EQ(out[0]->name(), "Mavi Kapı");
    EXPECT_EQ(out[1]->id(), seriesIdOf(""));
    EXPECT_EQ(out[1]->name(), "Мавы");
}

// Builds a repeatable mix: of every four items one is live, one a movie and two are episodes. 4
// and 5 have no common factor, so the episodes reach all five shows. Titles repeat after 60 items
// (2 and 62 are both "Çalıkuşu S2E2"), while ids and urls stay unique, so tests can compare by id.
MediaList bigCatalog(int n) {
    MediaList items;
    const char* shows[] = {"Mavi Kapı", "Kırmızı Oda", "Çalıkuşu", "Yol", "TR: Ezel"};
    for (int i = 0; i < n; ++i) {
        const QString id = QString::number(i);
        switch (i % 4) {
            case 0:
                items.push_back(item({id, "Kanal " + id, MediaKind::live, "http://h/live/u/p/" + id + ".ts"}));
                break;
            case 1:
                items.push_back(
                    item({id, "Film " + id, MediaKind::movie, "http://h/movie/u/p/" + id + ".mkv", "Aksiyon"}));
                break;
            default:
                items.push_back(
                    item({id, QString::fromUtf8(shows[i % 5]) + QStringLiteral(" S%1E%2").arg(i % 3).arg(i % 20),
                          MediaKind::episode, "http://h/series/u/p/" + id + ".mp4", "Dizi", "http://img/" + id}));
        }
    }
    return items;
}

TEST(NormalizeM3u, IdempotentOnItsOwnOutput) {
    const MediaList input = bigCatalog(500);
    const QSet<QString> logos = m3uLogoIdsOfEpisodes(input);
    const MediaList once = normalizeM3u(input, logos);
    // The first output contains series without a url, the kind that is dropped from an input. The
    // second run must still hand back the same objects for them, since the loop below compares
    // pointers.
    const MediaList twice = normalizeM3u(once, logos);
    ASSERT_EQ(twice.size(), once.size());
    EXPECT_TRUE(sameCatalogItems(once, twice));
    // Not only equal: nothing is rebuilt that did not change.
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_EQ(once[i], twice[i]) << i;
}

TEST(NormalizeM3u, LargeCatalogsKeepTheOrderOfASinglePass) {
    // Large enough for several parallel chunks: the order must still be that of one pass.
    const MediaList input = bigCatalog(9001);
    const MediaList out = normalizeM3u(input, m3uLogoIdsOfEpisodes(input));
    // Collected from the output, then used to replay the input below in one pass. The grouping is
    // thus taken as given, and the order is what gets checked.
    QHash<QString, QString> parentOf;  // episode id to series id
    QStringList seriesOrder;
    qsizetype firstSeries = -1;
    for (qsizetype i = 0; i < qsizetype(out.size()); ++i) {
        const MediaItem& item = *out[std::size_t(i)];
        if (item.kind() == MediaKind::series && item.url().isEmpty()) {
            if (firstSeries < 0) firstSeries = i;
            seriesOrder << item.id();
        } else if (item.kind() == MediaKind::episode) {
            parentOf.insert(item.id(), *item.parentId());
        }
    }
    QStringList expectedOthers, expectedSeries, expectedEpisodes;
    QHash<QString, QStringList> episodesOf;
    for (const MediaItemPtr& item : input) {
        if (!parentOf.contains(item->id())) {
            expectedOthers << item->id();
            continue;
        }
        const QString parent = parentOf.value(item->id());
        if (!episodesOf.contains(parent)) expectedSeries << parent;
        episodesOf[parent] << item->id();
    }
    for (const QString& s : expectedSeries) expectedEpisodes << episodesOf.value(s);
    EXPECT_EQ(seriesOrder, expectedSeries);
    EXPECT_EQ(ids(out), expectedOthers + expectedSeries + expectedEpisodes);
    // Of the 9001 items 2251 are live and 2250 are movies, so the series begin at index 4501, with
    // 4500 episodes after them.
    EXPECT_EQ(firstSeries, expectedOthers.size());
    EXPECT_EQ(expectedSeries.size(), 5);  // the five shows of the fixture
}

TEST(NormalizeM3u, TheWorkerGivesTheInlineResult) {
    // The limit lies between the two sizes: 2000 items stay inline, 2001 go to the worker.
    EXPECT_FALSE(shouldNormalizeM3uOnWorker(bigCatalog(2000)));
    EXPECT_TRUE(shouldNormalizeM3uOnWorker(bigCatalog(2001)));
    const MediaList input = bigCatalog(6000);
    const QSet<QString> logos = m3uLogoIdsOfEpisodes(input);
    const MediaList inline_ = normalizeM3u(input, logos);
    QFuture<MediaList> pending = normalizeM3uOnWorker(input, logos);
    // An assertion, since result() would block on a future that never finishes.
    ASSERT_TRUE(test::waitFor(pending));
    const MediaList worker = pending.result();
    EXPECT_TRUE(sameCatalogItems(worker, inline_));
    EXPECT_EQ(ids(worker), ids(inline_));
}

}  // namespace
