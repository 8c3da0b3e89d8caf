#include "core/services/m3u/m3u_ids.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_parser.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <tuple>

using namespace oxlen;

namespace {

QString fallback(const char* maskedKey, int n = 0) {
    QString id = QStringLiteral("m3u-v2-") + stableHash64(QString::fromUtf8(maskedKey));
    if (n) id += QStringLiteral("-%1").arg(n);
    return id;
}
QString hash8(const char* maskedKey) {
    return stableHash64(QString::fromUtf8(maskedKey)).left(8);
}

struct Entry {
    QString extinf;
    QString url;
};

QString playlistOf(const std::vector<Entry>& entries) {
    QString text = QStringLiteral("#EXTM3U\n");
    for (const Entry& e : entries) text += e.extinf + u'\n' + e.url + u'\n';
    return text;
}

MediaList parse(const std::vector<Entry>& entries) {
    return parseM3uPlaylist(playlistOf(entries)).items;
}

QString idOfUrl(const MediaList& items, const QString& url) {
    for (const MediaItemPtr& item : items)
        if (item->url() == url) return item->id();
    return QStringLiteral("<missing>");
}

TEST(M3uIds, SanitizeTvgId) {
    QString nine = QStringLiteral("a b");
    QString eight;
    for (int i = 0; i < 9; ++i) {
        nine = QString::fromLatin1(QUrl::toPercentEncoding(nine));
        if (i == 7) eight = nine;
    }
    struct {
        QString tvgId;
        QString expected;
    } cases[] = {
        {"", ""},
        {"bbc.one.uk", "bbc.one.uk"},
        {"BBC%20One", "BBC%20One"},
        {eight, eight},
        {nine, fallback("over-encoded-tvg-id")},
        {"http://user:pass@h.example/x", fallback("http://***:***@h.example/x")},
        {"http%3A%2F%2Fuser%3Apass%40h.example%2Fx", fallback("http://***:***@h.example/x")},
        // A feed after "@" is no login: only user:password@ or an "@" in an authority is.
        {"name@host", "name@host"},
        {"Channel1.us@HD", "Channel1.us@HD"},
        {"user:pass@host", fallback("https://***:***@host")},
        {"u::p@host", fallback("https://***:***@host")},
        {"http://name@h.example/x", fallback("http://***@h.example/x")},
        {"http://h.example/x@y", "http://h.example/x@y"},
        {"/@x", "/@x"},
        {"x/live/u/p/1", fallback("https://x/live/***/***/1")},
        {"x/LIVE/u/p", "x/LIVE/u/p"},
        {"h.example/x?token=abc", fallback("https://h.example/x?token=***")},
        {"/path?password=1", fallback("https://tvg-id.invalid/path?password=***")},
        {"ch.1?x=1&user=2", fallback("https://ch.1?x=1&user=***")},
        {"a&b", "a&b"},
        {"a?b=1&type=x", "a?b=1&type=x"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeTvgId(c.tvgId), c.expected) << qPrintable(c.tvgId);
}

TEST(M3uIds, LegacyFallbackIds) {
    struct {
        const char* id;
        bool legacy;
    } cases[] = {{"m3u-1-2", true},          {"m3u-0-1073741823", true}, {"m3u-v2-0123456789abcdef", false},
                 {"m3u-series-v2-1", false}, {"m3u-1-", false},          {"m3u--2", false},
                 {"m3u-1-2x", false},        {"xm3u-1-2", false},        {"m3u-١-2", false}};
    for (const auto& c : cases) EXPECT_EQ(isLegacyM3uFallbackId(QString::fromUtf8(c.id)), c.legacy) << c.id;
}

TEST(M3uIds, FallbackKeyAndId) {
    EXPECT_EQ(m3uFallbackKey(QStringLiteral("  http://h.example/live/u/p/1.ts|User-Agent=x ")),
              QStringLiteral("http://h.example/live/***/***/1.ts%7CUser-Agent=x"));
    // Only a complete stream path holds credentials; the options neither hide nor make one.
    const struct {
        const char* line;
        const char* key;
    } keys[] = {
        {"http://cdn.example/hls/live/1001/bnews/master.m3u8", "http://cdn.example/hls/live/1001/bnews/master.m3u8"},
        {"http://cdn.example/hls/live/1002/anews/master.m3u8", "http://cdn.example/hls/live/1002/anews/master.m3u8"},
        {"http://cdn.example/movie/a/b/c/1.mp4", "http://cdn.example/movie/a/b/c/1.mp4"},
        {"http://h.example/series/u/p/7.mkv", "http://h.example/series/***/***/7.mkv"},
        {"http://h.example/movie/u/p/7.mkv|Referer=http://r.example/a/b",
         "http://h.example/movie/***/***/7.mkv%7CReferer=http://r.example/a/b"},
        {"http://h.example/live/u/p/1.ts?x=1|User-Agent=VLC",
         "http://h.example/live/***/***/1.ts?x=1%7CUser-Agent=VLC"},
        {"http://h.example/live/1001/news|User-Agent=VLC/3/x.ts",
         "http://h.example/live/1001/news|User-Agent=VLC/3/x.ts"},
        {"http://h.example/playlist/u/p/m3u", "http://h.example/playlist/***/***/m3u"},
        {"http://u:p@h.example/live/1001/news/master.m3u8", "http://***:***@h.example/live/1001/news/master.m3u8"},
    };
    for (const auto& k : keys) EXPECT_EQ(m3uFallbackKey(QString::fromUtf8(k.line)), QString::fromUtf8(k.key)) << k.line;
    EXPECT_EQ(m3uFallbackId(QStringLiteral("http://h.example/get.php?username=a&password=b"), 0),
              fallback("http://h.example/get.php?username=***&password=***"));
    EXPECT_EQ(m3uFallbackId(QStringLiteral("http://h.example/a.ts"), 3), fallback("http://h.example/a.ts", 3));
}

TEST(M3uIds, SameStreamWithoutTvgIdIsRankedByMetadata) {
    const QString url = QStringLiteral("http://h.example/same.ts");
    for (bool reversed : {false, true}) {
        std::vector<Entry> entries{{"#EXTINF:-1,B", url}, {"#EXTINF:-1,A", url}};
        if (reversed) std::swap(entries[0], entries[1]);
        const MediaList items = parse(entries);
        for (const MediaItemPtr& item : items)
            EXPECT_EQ(item->id(), item->name() == "A" ? fallback("http://h.example/same.ts")
                                                      : fallback("http://h.example/same.ts", 1));
    }
}

TEST(M3uIds, SharedTvgIds) {
    const MediaList items = parse({
        // One tvg-id with two streams, the first listed twice.
        {"#EXTINF:-1 tvg-id=\"ch1\",One", "http://h.example/b.ts"},
        {"#EXTINF:-1 tvg-id=\"ch1\",One", "http://h.example/a.ts"},
        {"#EXTINF:-1 tvg-id=\"ch1\",One", "http://h.example/b.ts"},
        // One stream listed twice under one tvg-id.
        {"#EXTINF:-1 tvg-id=\"ch2\",Two", "http://h.example/c.ts"},
        {"#EXTINF:-1 tvg-id=\"ch2\",Two", "http://h.example/c.ts"},
        // Two tvg-ids that mask to one.
        {"#EXTINF:-1 tvg-id=\"http://a:1@h.example/x\",X", "http://h.example/x1.ts"},
        {"#EXTINF:-1 tvg-id=\"http://b:2@h.example/x\",X", "http://h.example/x2.ts"},
    });
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0]->id(), "ch1#" + hash8("http://h.example/b.ts") + "-1");
    EXPECT_EQ(items[1]->id(), "ch1#" + hash8("http://h.example/a.ts") + "-0");
    EXPECT_EQ(items[2]->id(), "ch1#" + hash8("http://h.example/b.ts") + "-1-1");
    EXPECT_EQ(items[3]->id(), "ch2");
    EXPECT_EQ(items[4]->id(), "ch2#" + hash8("http://h.example/c.ts") + "-0-1");
    const QString masked = fallback("http://***:***@h.example/x");
    EXPECT_EQ(items[5]->id(), masked + "#" + hash8("http://h.example/x1.ts") + "-0");
    EXPECT_EQ(items[6]->id(), masked + "#" + hash8("http://h.example/x2.ts") + "-1");
}

TEST(M3uIds, ClashesAreResolvedByUrlKeyOrder) {
    const QString taken = fallback("http://h.example/z.ts");
    for (bool reversed : {false, true}) {
        std::vector<Entry> entries{{"#EXTINF:-1,Plain", "http://h.example/z.ts"},
                                   {"#EXTINF:-1 tvg-id=\"" + taken + "\",Claims", "http://h.example/a.ts"}};
        if (reversed) std::swap(entries[0], entries[1]);
        const MediaList items = parse(entries);
        EXPECT_EQ(idOfUrl(items, "http://h.example/a.ts"), taken + "~" + hash8("http://h.example/a.ts") + "-0");
        EXPECT_EQ(idOfUrl(items, "http://h.example/z.ts"), taken + "~" + hash8("http://h.example/z.ts") + "-1");
    }
}

TEST(M3uIds, DerivedIdsStepAroundTakenOnes) {
    // The first candidate of the clash is already a tvg-id of its own: the retry form is used.
    const QString base = fallback("http://h.example/z.ts");
    const QString candidate = base + "~" + hash8("http://h.example/z.ts") + "-0";
    const MediaList items = parse({{"#EXTINF:-1,Plain", "http://h.example/z.ts"},
                                   {"#EXTINF:-1 tvg-id=\"" + base + "\",Claims", "http://h.example/zz.ts"},
                                   {"#EXTINF:-1 tvg-id=\"" + candidate + "\",Squatter", "http://h.example/q.ts"}});
    const QString retry = base + "~" + stableHash64(candidate + "-retry-1").left(12) + "-0-r1";
    EXPECT_EQ(idOfUrl(items, "http://h.example/z.ts"), retry);
    EXPECT_EQ(idOfUrl(items, "http://h.example/q.ts"), candidate);
    QStringList ids;
    for (const MediaItemPtr& item : items) ids << item->id();
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);
}

TEST(M3uIds, CdnPathsKeepTheirOwnIds) {
    // Two channels of one CDN, then a third added before them: every id is its own URL's.
    const QString b = QStringLiteral("http://cdn.example/hls/live/1001/bnews/master.m3u8");
    const QString a = QStringLiteral("http://cdn.example/hls/live/1002/anews/master.m3u8");
    const QString c = QStringLiteral("http://cdn.example/hls/live/1000/cnews/master.m3u8");
    for (const auto& entries :
         {std::vector<Entry>{{"#EXTINF:-1,B News", b}, {"#EXTINF:-1,A News", a}},
          std::vector<Entry>{{"#EXTINF:-1,C News", c}, {"#EXTINF:-1,A News", a}, {"#EXTINF:-1,B News", b}}}) {
        const MediaList items = parse(entries);
        EXPECT_EQ(idOfUrl(items, b), fallback("http://cdn.example/hls/live/1001/bnews/master.m3u8"));
        EXPECT_EQ(idOfUrl(items, a), fallback("http://cdn.example/hls/live/1002/anews/master.m3u8"));
    }
    // A feed id is the channel's own, and stays so beside another feed of the channel.
    const MediaList feeds = parse({{"#EXTINF:-1 tvg-id=\"Channel1.us@HD\",X", "http://h.example/1.m3u8"},
                                   {"#EXTINF:-1 tvg-id=\"Channel1.us@SD\",X SD", "http://h.example/2.m3u8"}});
    EXPECT_EQ(idOfUrl(feeds, "http://h.example/1.m3u8"), "Channel1.us@HD");
    EXPECT_EQ(idOfUrl(feeds, "http://h.example/2.m3u8"), "Channel1.us@SD");
}

TEST(M3uIds, EntriesWrittenAlikeNeedNoTexts) {
    // An aggregate that lists its channels three times, once with other names and once with a new
    // password: the ids from the bytes shortcut are those the texts alone give.
    struct Written {
        QByteArray head, url, tvgId;
        QString name, group;
    };
    std::vector<Written> written;
    for (int copy = 0; copy < 3; ++copy)
        for (int i = 0; i < 6; ++i) {
            const QByteArray n = QByteArray::number(i % 4);
            const QByteArray name = copy == 1 && i % 2 ? "Other " + n : "Ch " + n;
            const QByteArray pass = copy == 2 ? "new" : "old";
            const QByteArray tvgId = i % 3 ? "ch" + n + ".us@HD" : QByteArray();
            written.push_back(
                {"#EXTINF:-1 tvg-id=\"" + tvgId + "\" group-title=\"G\"," + name,
                 i == 5 ? "http://h.example/live/u/" + pass + "/" + n + ".ts" : "http://cdn.example/" + n + ".m3u8",
                 tvgId, QString::fromUtf8(name), u"G"_qs});
        }
    std::vector<M3uIdFields> fields(written.size());
    std::vector<QByteArray> tvgIds(written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        tvgIds[i] = sanitizeTvgId(QString::fromUtf8(written[i].tvgId)).toUtf8();
        fields[i].tvgIdData = tvgIds[i].constData();
        fields[i].tvgIdSize = std::uint32_t(tvgIds[i].size());
        fields[i].groupTitle = &written[i].group;
        fields[i].setUrl(QString::fromUtf8(written[i].url));
    }
    const M3uEntryTextSource texts = [&](size_t i) {
        return M3uEntryTexts{written[i].name, QString::fromUtf8(written[i].url), QString()};
    };
    const M3uIds fromTexts = assignM3uIds(fields, texts);
    const M3uIds fromBytes = assignM3uIds(fields, texts, [&](size_t i) {
        return M3uEntryBytes{written[i].head, written[i].url};
    });
    QSet<QString> distinct;
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(fromBytes.idOf(i), fromTexts.idOf(i)) << i;
        distinct.insert(fromBytes.idOf(i));
    }
    EXPECT_EQ(distinct.size(), qsizetype(written.size()));
}

std::vector<Entry> providerPlaylist(const QString& user, const QString& pass) {
    std::vector<Entry> entries;
    const QString host = QStringLiteral("http://%1:%2@p.example:8080").arg(user, pass);
    for (int i = 0; i < 40; ++i) {
        const QString n = QString::number(i % 13);
        entries.push_back(
            {"#EXTINF:-1 tvg-id=\"ch" + QString::number(i % 7) + "\" group-title=\"G" + n + "\",Live " + n,
             "http://p.example/live/" + user + "/" + pass + "/" + QString::number(i % 11) + ".ts"});
        entries.push_back({"#EXTINF:-1 group-title=\"Film\" tvg-logo=\"http://img.example/" + n + ".jpg\",Film " + n,
                           "http://p.example/movie/" + user + "/" + pass + "/" + QString::number(i % 9) + ".mkv"});
        entries.push_back({"#EXTINF:-1,Query " + n, "http://p.example/get.php?username=" + user + "&password=" + pass +
                                                        "&stream=" + QString::number(i % 5)});
        entries.push_back({"#EXTINF:-1,Auth " + n, host + "/s/" + QString::number(i % 6) + ".ts"});
        entries.push_back(
            {"#EXTINF:-1 tvg-id=\"dup\",Same", "http://p.example/playlist/" + user + "/" + pass + "/m3u"});
    }
    return entries;
}

// (id, name, group, logo, kind) of every item, sorted: the identity of the catalog without its URLs.
std::vector<std::tuple<QString, QString, QString, QString, int>> identity(const MediaList& items) {
    std::vector<std::tuple<QString, QString, QString, QString, int>> out;
    for (const MediaItemPtr& item : items)
        out.emplace_back(item->id(), item->name(), item->group(), item->imageUrl(), int(item->kind()));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(M3uIds, StableUnderShufflingAndPasswordChanges) {
    const std::vector<Entry> original = providerPlaylist("alice", "secret1");
    const MediaList base = parse(original);
    ASSERT_EQ(base.size(), original.size());
    QStringList ids;
    for (const MediaItemPtr& item : base) ids << item->id();
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), qsizetype(base.size()));

    QRandomGenerator random(12345);
    for (int round = 0; round < 5; ++round) {
        std::vector<Entry> shuffled =
            round == 0 ? original : providerPlaylist("alice", "n3w-" + QString::number(round));
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        EXPECT_EQ(identity(parse(shuffled)), identity(base)) << "round " << round;
    }
}

}  // namespace
