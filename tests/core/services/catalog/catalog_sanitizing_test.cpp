#include "core/services/catalog/catalog_sanitizing.h"

#include "core/services/catalog/url_secrets.h"
#include "support/items.h"

#include <QHash>

#include <gtest/gtest.h>

#include <memory>

using namespace oxlen;

namespace {

// A movie with every field the sanitising keeps or drops.
MediaItemPtr item(QString url, QString imageUrl = {}, QString group = "Grup") {
    MediaItemData m = test::itemData("id", MediaKind::movie,
                                     {.name = "Ad",
                                      .url = std::move(url),
                                      .imageUrl = std::move(imageUrl),
                                      .group = std::move(group),
                                      .description = "d",
                                      .httpHeaders = {{"Referer", "http://r"}}});
    m.rating = 7.5;
    return makeItem(std::move(m));
}

TEST(SanitizeM3uCatalog, MasksStreamAndImageSecretsOnlyInTheStoredCopy) {
    const struct {
        const char* url;
        const char* stored;
        const char* storedStream = nullptr;  // the stored url when it differs from the stored image
    } cases[] = {
        {"http://host/live/u1/p1/101.ts", "http://host/live/***/***/101.ts"},
        {"http://host:8080/movie/u1/p1/55.mkv", "http://host:8080/movie/***/***/55.mkv"},
        {"http://host/u1/p1/101.ts", "http://host/u1/p1/101.ts"},  // no kind word, nothing known to hide
        {"http://u1:p1@host/a.m3u8", "http://***:***@host/a.m3u8"},
        {"http://host/play?token=abc&ch=1", "http://host/play?token=***&ch=1"},
        {"http://host/get.php?username=u1&password=p1&type=m3u",
         "http://host/get.php?username=***&password=***&type=m3u"},
        // The media test wants a stream id at the end of an Xtream path: artwork paths stay.
        {"http://host/images/series/x/y.jpg", "http://host/images/series/x/y.jpg"},
        {"http://host/live/u1/p1/101.ts/extra", "http://host/live/u1/p1/101.ts/extra"},
        {"oxlen-xtream://live/1.ts", "oxlen-xtream://live/1.ts"},
        {"not a url at all", "not a url at all"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const MediaItemPtr original = item(c.url, c.url);
        const MediaList stored = sanitizeM3uCatalog({original});
        ASSERT_EQ(stored.size(), 1u);
        const char* storedStream = c.storedStream ? c.storedStream : c.stored;
        EXPECT_EQ(stored[0]->url(), storedStream) << c.url;
        EXPECT_EQ(stored[0]->imageUrl(), c.stored) << c.url;
        EXPECT_EQ(original->url(), c.url);  // the item in memory keeps its full URL
        if (QString(c.url) == c.stored && QString(c.url) == storedStream) {
            EXPECT_EQ(stored[0], original) << c.url;
        } else {
            // Only the two URLs differ in the stored copy.
            EXPECT_EQ(stored[0]->id(), original->id());
            EXPECT_EQ(stored[0]->description(), "d");
            EXPECT_EQ(stored[0]->rating(), 7.5);
            EXPECT_EQ(stored[0]->httpHeaders(), original->httpHeaders());
        }
    }
}

TEST(SanitizeM3uCatalog, UnchangedItemsAreTheVeryObjects) {
    const MediaList items = {item("http://host/a.ts"), item("http://host/live/u1/p1/1.ts"), item("")};
    const MediaList stored = sanitizeM3uCatalog(items);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], items[0]);
    EXPECT_NE(stored[1], items[1]);
    EXPECT_EQ(stored[2], items[2]);
    EXPECT_EQ(sanitizeMediaItemForPersistence(items[0]), items[0]);
}

TEST(SanitizeCachedXtream, StreamReferencesMaskedUrlsAndNumericGroups) {
    const struct {
        const char* url;
        const char* image;
        const char* group;
        const char* storedUrl;
        const char* storedImage;
        const char* storedGroup;
    } cases[] = {
        {"HTTP://host/movie/u1/p1/55.mkv", "", "Film", "oxlen-xtream://movie/55.mkv", "", "Film"},
        {"http://host/a/b/live/u1/p1/7.ts", "", "Film", "oxlen-xtream://live/7.ts", "", "Film"},
        {"https://host:8443/Series/u1/p1/s/9.mp4", "", "Film", "oxlen-xtream://series/s/9.mp4", "", "Film"},
        // Nothing after the password: no reference, but the two secrets do not reach the disk.
        {"http://host/live/u1/p1", "", "Film", "http://host/live/***/***", "", "Film"},
        {"http://u1:p1@host/stream.ts", "", "Film", "http://***:***@host/stream.ts", "", "Film"},
        {"http://host/plain.ts", "", "Film", "http://host/plain.ts", "", "Film"},
        // Only the first characters decide: white space before the scheme or another scheme.
        {" http://host/live/u1/p1/7.ts", "", "Film", " http://host/live/u1/p1/7.ts", "", "Film"},
        {"rtmp://host/live/u1/p1/7.ts", "", "Film", "rtmp://host/live/u1/p1/7.ts", "", "Film"},
        {"oxlen-xtream://live/7.ts", "", "Film", "oxlen-xtream://live/7.ts", "", "Film"},
        // Images: the wider test, without the stream id at the end.
        {"", "http://host/images/series/x/y.jpg", "Film", "", "http://host/images/series/***/***", "Film"},
        {"", "http://img.host/poster.jpg?token=t", "Film", "", "http://img.host/poster.jpg?token=***", "Film"},
        {"", "http://img.host/poster.jpg", "Film", "", "http://img.host/poster.jpg", "Film"},
        // Any case, and letters outside ASCII, of the words and the scheme.
        {"", "http://host/images/SERIES/x/y.jpg", "Film", "", "http://host/images/SERIES/***/***", "Film"},
        {"", "http://host/images/Live/x/y.jpg", "Film", "", "http://host/images/Live/***/***", "Film"},
        {"", "http://host/images/mOvIe/x/y.jpg", "Film", "", "http://host/images/mOvIe/***/***", "Film"},
        {"", "http://host/PlayList/x/y.jpg", "Film", "", "http://host/PlayList/x/y.jpg", "Film"},
        {"", "http://host/l/m/s/p/x/y.jpg", "Film", "", "http://host/l/m/s/p/x/y.jpg", "Film"},
        {"Https://host/live/u1/p1/7.ts", "", "Film", "oxlen-xtream://live/7.ts", "", "Film"},
        {"", "http://img.hôst/poster.jpg?token=t", "Film", "", "http://img.h%C3%B4st/poster.jpg?token=***", "Film"},
        {"", "http://img.host/afiş.jpg", "Film", "", "http://img.host/afiş.jpg", "Film"},
        // Groups made only of ASCII digits.
        {"", "", "2021", "", "", "Diğer"},
        {"", "", "", "", "", ""},
        {"", "", "2021a", "", "", "2021a"},
        {"", "", "٢٠٢١", "", "", "٢٠٢١"},
    };
    for (const auto& c : cases) {
        const MediaItemPtr original = item(c.url, QString::fromUtf8(c.image), QString::fromUtf8(c.group));
        const SanitizedCatalog stored = sanitizeCachedXtreamTracked({original});
        ASSERT_EQ(stored.items.size(), 1u);
        EXPECT_EQ(stored.items[0]->url(), c.storedUrl) << c.url;
        EXPECT_EQ(stored.items[0]->imageUrl(), QString::fromUtf8(c.storedImage)) << c.image;
        EXPECT_EQ(stored.items[0]->group(), QString::fromUtf8(c.storedGroup)) << c.group;
        const bool same = QString(c.url) == c.storedUrl &&
                          QString::fromUtf8(c.image) == QString::fromUtf8(c.storedImage) &&
                          QString::fromUtf8(c.group) == QString::fromUtf8(c.storedGroup);
        EXPECT_EQ(stored.changed, !same) << c.url << c.image << c.group;
        EXPECT_EQ(stored.items[0] == original, same) << c.url << c.image << c.group;
    }
    const MediaList two = {item("http://host/plain.ts"), item("http://host/movie/u/p/1.mkv")};
    const MediaList plain = sanitizeCachedXtream(two);
    EXPECT_EQ(plain[0], two[0]);
    EXPECT_EQ(plain[1]->url(), "oxlen-xtream://movie/1.mkv");
    EXPECT_FALSE(sanitizeCachedXtreamTracked({two[0]}).changed);
}

TEST(RestoreM3uCatalogUrls, FillsMarkersFromThePlaylistUrl) {
    const QString full = "http://host:8080/get.php?username=u1&password=p1&type=m3u_plus";
    const MediaItemPtr stream = item("http://host:8080/live/***/***/101.ts", "http://img.host/logo.png");
    const MediaItemPtr moved = item("http://cdn.other/live/***/***/102.ts");  // another host of the account
    const MediaItemPtr image = item("http://host:8080/a.ts", "http://img.host/logo.png?token=***");
    const MediaItemPtr plain = item("http://host:8080/b.ts", "http://img.host/b.png");
    const MediaList restored = restoreM3uCatalogUrls({stream, moved, image, plain}, full);
    ASSERT_EQ(restored.size(), 4u);
    EXPECT_EQ(restored[0]->url(), "http://host:8080/live/u1/p1/101.ts");
    EXPECT_EQ(restored[0]->imageUrl(), "http://img.host/logo.png");
    EXPECT_EQ(restored[1]->url(), "http://cdn.other/live/u1/p1/102.ts");
    EXPECT_EQ(restored[2]->imageUrl(), "");  // its markers cannot be filled
    EXPECT_EQ(restored[2]->url(), "http://host:8080/a.ts");
    EXPECT_EQ(restored[3], plain);
    EXPECT_EQ(restored[0]->description(), "d");

    // Round trip: what is stored and restored is the item that was in memory.
    const MediaItemPtr live = item("http://host:8080/live/u1/p1/101.ts");
    const MediaList back = restoreM3uCatalogUrls(sanitizeM3uCatalog({live}), full);
    EXPECT_TRUE(sameCatalogItems(back, {live}));
}

TEST(SanitizeM3uCatalog, CatchUpPathWithAnEscapedLetterStillHidesTheAccount) {
    const MediaList stored = sanitizeM3uCatalog({item("http://h/%74imeshift/usr7/pw9/120/2024-01-02:20-00/77.ts")});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0]->url().contains("usr7")) << stored[0]->url().toStdString();
    EXPECT_FALSE(stored[0]->url().contains("pw9")) << stored[0]->url().toStdString();
    const MediaList back =
        restoreM3uCatalogUrls(stored, QString("http://h/get.php?username=usr7&password=pw9&type=m3u_plus"));
    EXPECT_TRUE(back[0]->url().contains("/usr7/pw9/")) << back[0]->url().toStdString();
}

TEST(RestoreM3uCatalogUrls, AccountPathsOutsideCompleteStreamPathsGoBackFromThePlaylistUrl) {
    const QString getPhp = "http://h/get.php?username=usr7&password=pw9&type=m3u_plus";
    const struct {
        const char* url;
        const char* stored;  // nullptr: the stored item is the very object
        QString fullUrl;
    } cases[] = {
        {"http://h/timeshift/usr7/pw9/120/2024-01-02:20-00/77.ts",
         "http://h/timeshift/***/***/120/2024-01-02:20-00/77.ts", getPhp},
        {"https://cdn.h/TimeShift/usr7/pw9/60/2024-01-02:20-00/5.mkv",
         "https://cdn.h/TimeShift/***/***/60/2024-01-02:20-00/5.mkv", "https://h/get.php?username=usr7&password=pw9"},
        // A kind word followed by two segments is as often a plain CDN path: it stays as it is.
        {"http://h/live/news/hd", nullptr, getPhp},
        {"http://h/live/usr7/pw9/1.ts/extra", nullptr, getPhp},
        {"http://h/series/usr7/pw9/a/b.mp4", nullptr, getPhp},
        {"http://h/timeshift/usr7/pw9/abc/x/1.ts", nullptr, getPhp},
        // Complete stream paths keep the rule they had.
        {"http://h/live/usr7/pw9/9.ts", "http://h/live/***/***/9.ts", getPhp},
        {"http://h/timeshift/usr7", nullptr, getPhp},
        {"http://h/a/b/c.ts", nullptr, getPhp},
    };
    for (const auto& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const MediaItemPtr original = item(url);
        const MediaList stored = sanitizeM3uCatalog({original});
        ASSERT_EQ(stored.size(), 1u);
        if (!c.stored) {
            EXPECT_EQ(stored[0], original) << c.url;
        } else {
            EXPECT_EQ(stored[0]->url(), c.stored) << c.url;
            EXPECT_FALSE(stored[0]->url().contains("usr7")) << c.url;
            EXPECT_FALSE(stored[0]->url().contains("pw9")) << c.url;
        }
        const MediaList back = restoreM3uCatalogUrls(stored, c.fullUrl);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]->url(), url) << c.url;
        EXPECT_TRUE(sameCatalogItems(back, {original})) << c.url;
    }
    // A playlist URL without an account, or with markers of its own, fills nothing.
    for (const char* full : {"http://h/list.m3u", "http://h/get.php?username=***&password=***"}) {
        const MediaList back = restoreM3uCatalogUrls({item("http://h/timeshift/***/***/1/2/3.ts")}, QString(full));
        EXPECT_EQ(back[0]->url(), "http://h/timeshift/***/***/1/2/3.ts") << full;
    }
}

TEST(RestoreM3uCatalogUrls, AddressesOfAKnownDirectoryRestoreAsEachAlone) {
    const QString getPhp = "http://host:8080/get.php?username=u1&password=p1&type=m3u_plus";
    const QString masked = "http://host:8080/get.php?username=***&password=***";
    const QString streamIdPath = "http://host:8080/u1/p1/5.ts";  // its last segment looks like a stream id
    const struct {
        QString fullUrl;
        const char* url;
        const char* restored;  // nullptr: the very object comes back
        bool markersLeft;
        const char* image = "http://img.host/p.jpg";
    } cases[] = {
        {getPhp, "http://host:8080/movie/***/***/101.mkv", "http://host:8080/movie/u1/p1/101.mkv", false},
        // Images that may carry markers of their own, in a directory met before.
        {getPhp, "http://host:8080/movie/***/***/13.mkv", "http://host:8080/movie/u1/p1/13.mkv", false,
         "http://host:8080/images/***/***/13.jpg"},
        {getPhp, "http://host:8080/movie/***/***/14.mkv", "http://host:8080/movie/u1/p1/14.mkv", false,
         "http://img.host/p.jpg?token=***"},
        {getPhp, "http://host:8080/movie/***/***/15.mkv", "http://host:8080/movie/u1/p1/15.mkv", false,
         "http://img.host/%2a%2A%2a.jpg"},
        {getPhp, "http://host:8080/movie/***/***/16.mkv", "http://host:8080/movie/u1/p1/16.mkv", false,
         "http://img.host/afiş.jpg"},
        {getPhp, "http://host:8080/MOVIE/***/***/17.MKV", "http://host:8080/MOVIE/u1/p1/17.MKV", false, ""},
        {getPhp, "http://host:8080/movie/***/***/TimeShift/18.mkv", nullptr, true},
        {getPhp, "http://host:8080/movie/***/***/7", "http://host:8080/movie/u1/p1/7", false},
        {getPhp, "http://host:8080/movie/***/***/202.mp4", "http://host:8080/movie/u1/p1/202.mp4", false},
        {getPhp, "http://cdn.other/series/***/***/3.mp4", "http://cdn.other/series/u1/p1/3.mp4", false},
        {getPhp, "http://cdn.other/series/***/***/4.mp4", "http://cdn.other/series/u1/p1/4.mp4", false},
        {getPhp, "http://host:8080/***/***/100002.ts", "http://host:8080/u1/p1/100002.ts", false},
        {getPhp, "http://host:8080/***/***/100003.ts", "http://host:8080/u1/p1/100003.ts", false},
        // Not a stream id at the end: no complete stream path, the markers stay.
        {getPhp, "http://host:8080/movie/***/***/trailer", nullptr, true},
        {getPhp, "http://host:8080/movie/***/***/8.mkv?x=1", "http://host:8080/movie/u1/p1/8.mkv?x=1", false},
        {getPhp, "http://host:8080/movie/%2A%2A%2A/%2A%2A%2A/9.mkv", nullptr, true},
        {getPhp, "http://host:8080/timeshift/***/***/60/2024-01-02:20-00/77.ts",
         "http://host:8080/timeshift/u1/p1/60/2024-01-02:20-00/77.ts", false},
        {getPhp, "http://host:8080/timeshift/***/***/60/2024-01-02:20-00/78.ts",
         "http://host:8080/timeshift/u1/p1/60/2024-01-02:20-00/78.ts", false},
        {getPhp, "http://host:8080/movie/u1/p1/10.mkv", nullptr, false},
        {masked, "http://host:8080/movie/***/***/11.mkv", nullptr, true},
        {masked, "http://host:8080/movie/***/***/12.mkv", nullptr, true},
        // Where the paths line up, the stream id is compared with the playlist URL's segment.
        {streamIdPath, "http://host:8080/***/***/5.ts", "http://host:8080/u1/p1/5.ts", false},
        {streamIdPath, "http://host:8080/***/***/6.ts", nullptr, true},
    };
    QHash<QString, std::shared_ptr<M3uCatalogRestorer>> shared;  // one per playlist URL, in table order
    for (const auto& c : cases) {
        const MediaItemPtr original = item(QString::fromUtf8(c.url), QString::fromUtf8(c.image));
        auto& restorer = shared[c.fullUrl];
        if (!restorer) restorer = std::make_shared<M3uCatalogRestorer>(c.fullUrl);
        const RestoredM3uItem inSequence = restorer->restore(original);
        const RestoredM3uItem alone = M3uCatalogRestorer(c.fullUrl).restore(original);
        for (const RestoredM3uItem& restored : {inSequence, alone}) {
            if (c.restored) {
                EXPECT_EQ(restored.item->url(), c.restored) << c.url;
                EXPECT_EQ(restored.item->description(), "d") << c.url;
            } else {
                EXPECT_EQ(restored.item, original) << c.url;
            }
            EXPECT_EQ(restored.markersLeft, c.markersLeft) << c.url;
            EXPECT_EQ(restored.markersLeft, hasSensitiveMarkers(restored.item->url())) << c.url;
        }
        EXPECT_TRUE(sameCatalogItems({inSequence.item}, {alone.item})) << c.url << c.image;
        EXPECT_EQ(inSequence.item == original, alone.item == original) << c.url << c.image;
    }
}

TEST(RestoreM3uCatalogUrls, NoFullUrlGivesTheListBack) {
    MediaList items = {item("http://host/live/***/***/1.ts", "http://img/x?token=***")};
    const auto* buffer = items.data();
    const MediaItemPtr first = items[0];
    const MediaList back = restoreM3uCatalogUrls(std::move(items), std::nullopt);
    EXPECT_EQ(back.data(), buffer);
    EXPECT_EQ(back[0], first);
}

TEST(SameCatalogItems, FieldByFieldWithHeadersAsAMap) {
    auto with = [](auto change) {
        MediaItemData m = item("http://host/1.ts", "http://img/1.png")->data();
        change(m);
        return makeItem(std::move(m));
    };
    const MediaItemPtr base = with([](MediaItemData&) {});
    const MediaList list = {base};
    EXPECT_TRUE(sameCatalogItems(list, list));
    EXPECT_TRUE(sameCatalogItems({base}, {with([](MediaItemData&) {})}));  // equal but distinct values
    EXPECT_TRUE(sameCatalogItems({}, {}));
    EXPECT_FALSE(sameCatalogItems({base}, {}));
    const std::function<void(MediaItemData&)> changes[] = {
        [](MediaItemData& m) { m.id = "x"; },
        [](MediaItemData& m) { m.name = "x"; },
        [](MediaItemData& m) { m.kind = MediaKind::live; },
        [](MediaItemData& m) { m.url = "x"; },
        [](MediaItemData& m) { m.imageUrl = "x"; },
        [](MediaItemData& m) { m.group = "x"; },
        [](MediaItemData& m) { m.description = "x"; },
        [](MediaItemData& m) { m.year = "x"; },
        [](MediaItemData& m) { m.genre = "x"; },
        [](MediaItemData& m) { m.duration = "x"; },
        [](MediaItemData& m) { m.rating.reset(); },
        [](MediaItemData& m) { m.parentId = "x"; },
        [](MediaItemData& m) { m.archiveDays = 3; },
        [](MediaItemData& m) { m.channelNumber = 3; },
        [](MediaItemData& m) { m.director = "x"; },
        [](MediaItemData& m) { m.cast = "x"; },
        [](MediaItemData& m) { m.httpHeaders.clear(); },
        [](MediaItemData& m) {
            m.httpHeaders = {{"Referer", "http://other"}};
        },
        [](MediaItemData& m) {
            m.httpHeaders = {{"Origin", "http://r"}};
        },
    };
    int index = 0;
    for (const auto& change : changes) EXPECT_FALSE(sameCatalogItems({base}, {with(change)})) << "change " << index++;
    // Header order does not matter.
    const MediaItemPtr ab = with([](MediaItemData& m) { m.httpHeaders = {{"Referer", "r"}, {"Origin", "o"}}; });
    const MediaItemPtr ba = with([](MediaItemData& m) { m.httpHeaders = {{"Origin", "o"}, {"Referer", "r"}}; });
    EXPECT_TRUE(sameCatalogItems({ab}, {ba}));
}

}  // namespace
