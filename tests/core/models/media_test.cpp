/*
 * Checks how media items are stored, read from JSON, written back, copied and compared. Items are
 * built from plain data or through the JSON reader, and the two routes differ: the reader fills in
 * default texts and drops bad values, while construction from data leaves empty fields empty.
 * Later tests look at the stored form, where texts are kept as UTF-8 and can be read, compared or
 * grouped without a conversion to QString. Many cases sit in tables at the limits of a rule, so a
 * changed limit shows up as one failing row.
 */
#include "core/models/media.h"
#include "core/models/media_json.h"

#include "support/json_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oxlen;
using oxlen::test::JsonDoc;

namespace {

MediaItem readItem(const char* text) {
    JsonDoc doc(text);
    // A fatal ASSERT cannot be used in a function that returns a value, so a malformed fixture is
    // reported with its text and the read goes on.
    EXPECT_TRUE(doc.ok()) << text;
    return mediaItemFromJson(doc.root());
}

TEST(MediaItemJson, EmptyItemWritesTheTwelveAlwaysWrittenKeysInOrder) {
    const MediaItem item = MediaItemData{.id = "a", .name = "N", .kind = MediaKind::movie, .url = "http://x/1.mp4"};
    // Comparing the whole text fixes the key order and the form of emptiness: unset texts are
    // written as "", while a missing rating and parentId are written as null. Zero archive days
    // and channel number, and empty headers, director and cast, leave no key.
    EXPECT_EQ(item.toJson(),
              QByteArray(R"({"id":"a","name":"N","kind":"movie","url":"http://x/1.mp4","imageUrl":"","group":"",)"
                         R"("description":"","year":"","genre":"","duration":"","rating":null,"parentId":null})"));
}

TEST(MediaItemJson, OptionalKeysFollowInOrderWhenTheyCarrySomething) {
    const MediaItem item = MediaItemData{.id = "e1",
                                         .name = "Ep",
                                         .kind = MediaKind::episode,
                                         .url = "u",
                                         .rating = 8.0,
                                         .parentId = QString("s1"),
                                         .httpHeaders = {{"User-Agent", "UA"}, {"Referer", "R"}},
                                         .archiveDays = 3,
                                         .channelNumber = 12,
                                         .director = "D",
                                         .cast = "C"};
    const QByteArray json = item.toJson();
    // The closing brace is part of the expected piece, so nothing may follow cast. A whole rating
    // keeps its fraction, 8.0, and the headers come out in the order given.
    EXPECT_TRUE(json.contains(R"("rating":8.0,"parentId":"s1","httpHeaders":{"User-Agent":"UA","Referer":"R"},)"
                              R"("archiveDays":3,"channelNumber":12,"director":"D","cast":"C"})"))
        << json.constData();
}

TEST(MediaItemJson, RoundTripKeepsEveryField) {
    // The values are picked to strain the writer: a quote and a line break that need escaping,
    // letters outside ASCII, and an archive length far above a usual one.
    const MediaItem item = MediaItemData{.id = "id-ğ",
                                         .name = "Şehir \"TV\"\n",
                                         .kind = MediaKind::series,
                                         .url = "http://h/p?a=1|x",
                                         .imageUrl = "http://img",
                                         .group = "Grup",
                                         .description = "d",
                                         .year = "2024",
                                         .genre = "g",
                                         .duration = "01:30:00",
                                         .rating = 7.25,
                                         .parentId = QString("p"),
                                         .httpHeaders = {{"Origin", "http://o"}},
                                         .archiveDays = 400000,
                                         .channelNumber = 9999,
                                         .director = "dir",
                                         .cast = "c1, c2"};
    const QByteArray text = item.toJson();
    const MediaItem back = readItem(text.constData());
    // Writing the item again and comparing texts covers all the written fields at once; the checks
    // after it look at the values directly.
    EXPECT_EQ(back.toJson(), text);
    EXPECT_EQ(back.name(), item.name());
    EXPECT_EQ(back.archiveDays(), 400000);
    ASSERT_TRUE(back.rating().has_value());
    EXPECT_DOUBLE_EQ(*back.rating(), 7.25);
}

TEST(MediaItemJson, OnlyANumericIdReadsWithDefaults) {
    // The default name and group come from the JSON reader. An item built from data without them,
    // as in the key order test, keeps both empty.
    const MediaItem item = readItem(R"({"id":42})");
    EXPECT_EQ(item.id(), "42");
    EXPECT_EQ(item.name(), "İsimsiz");
    EXPECT_EQ(item.kind(), MediaKind::live);
    EXPECT_EQ(item.group(), "Diğer");
    EXPECT_EQ(item.url(), "");
    EXPECT_EQ(item.imageUrl(), "");
    EXPECT_FALSE(item.rating().has_value());
    EXPECT_FALSE(item.parentId().has_value());
    EXPECT_TRUE(item.httpHeaders().isEmpty());
}

TEST(MediaItemJson, MissingIdReadsAsTheTextNullAndValuesUseTheirTextForm) {
    // Most values have a type other than the field's. Numbers and booleans become their text, with
    // 90.0 keeping its fraction, but director and cast accept nothing except a JSON string and
    // otherwise stay empty.
    const MediaItem item = readItem(R"({"name":null,"kind":"Movie","year":2024,"duration":90.0,"genre":true,)"
                                    R"("parentId":7,"director":5,"cast":null})");
    // A missing id becomes the four letters "null", not an empty text, so items without an id all
    // share that one.
    EXPECT_EQ(item.id(), "null");
    EXPECT_EQ(item.name(), "İsimsiz");
    EXPECT_EQ(item.kind(), MediaKind::live);  // member names are case-sensitive
    EXPECT_EQ(item.year(), "2024");
    EXPECT_EQ(item.duration(), "90.0");
    EXPECT_EQ(item.genre(), "true");
    EXPECT_EQ(item.parentId().value_or(""), "7");
    EXPECT_EQ(item.director(), "");  // only texts
    EXPECT_EQ(item.cast(), "");
}

TEST(MediaItemJson, RatingReadsNumbersAndNumericTexts) {
    // Texts are trimmed before parsing, so " 6 " gives 6.0. NaN and infinity are refused although
    // number parsers commonly accept those words; a NaN would also break comparison, since it does
    // not equal itself.
    struct Case {
        const char* json;
        std::optional<double> rating;
    } cases[] = {
        {R"({"rating":"7.5"})", 7.5},
        {R"({"rating":7.5})", 7.5},
        {R"({"rating":8})", 8.0},
        {R"({"rating":""})", std::nullopt},
        {R"({"rating":"abc"})", std::nullopt},
        {R"({"rating":null})", std::nullopt},
        {R"({"rating":"NaN"})", std::nullopt},
        {R"({"rating":"Infinity"})", std::nullopt},
        {R"({"rating":" 6 "})", 6.0},
    };
    for (const auto& c : cases) {
        const MediaItem item = readItem(c.json);
        // Comparing the optionals keeps "no rating" apart from a rating of 0.
        EXPECT_EQ(item.rating(), c.rating) << c.json;
    }
}

TEST(MediaItemJson, StoredHeadersAreCanonicalValidAndLastWins) {
    // One text exactly at the length limit for a header value and one just past it.
    const QString long512(512, u'a');
    const QString long513(513, u'a');
    // Traced in order: "user-agent " is trimmed and recased and takes A, which B later replaces.
    // The empty Referer is refused and the one of 512 characters kept. The first Origin holds a
    // tab once JSON is decoded, and the second is 513 long. X-Other and Cookie are not accepted
    // names, so two headers remain.
    const QByteArray text = QByteArray(R"({"httpHeaders":{"user-agent ":"A","REFERER":"")") +
                            R"(,"Origin":"x\ty","X-Other":"v","Referer":")" + long512.toUtf8() +
                            R"(","User-Agent":"B","origin":")" + long513.toUtf8() + R"(","Cookie":1}})";
    const MediaItem item = readItem(text.constData());
    ASSERT_EQ(item.httpHeaders().size(), 2);
    EXPECT_EQ(item.httpHeaders()[0], qMakePair(QString("User-Agent"), QString("B")));
    EXPECT_EQ(item.httpHeaders()[1], qMakePair(QString("Referer"), long512));
    // A value that is not an object gives no headers and does not fail the read.
    EXPECT_TRUE(readItem(R"({"httpHeaders":["a"]})").httpHeaders().isEmpty());
}

TEST(MediaItemCopyWith, GivenValuesReplaceAndTheRestIsCopied) {
    const MediaItem item = MediaItemData{.id = "a",
                                         .name = "N",
                                         .kind = MediaKind::live,
                                         .url = "u",
                                         .rating = 5.0,
                                         .parentId = QString("p"),
                                         .httpHeaders = {{"Referer", "r"}},
                                         .archiveDays = 2,
                                         .channelNumber = 3,
                                         .director = "d",
                                         .cast = "c"};
    // Fields not named here are absent optionals, which is how copyWith tells "keep" from "set to
    // empty".
    const MediaItem copy = item.copyWith({.id = QString("b"), .kind = MediaKind::episode, .group = QString("G")});
    EXPECT_EQ(copy.id(), "b");
    EXPECT_EQ(copy.kind(), MediaKind::episode);
    EXPECT_EQ(copy.group(), "G");
    EXPECT_EQ(copy.name(), "N");
    EXPECT_EQ(copy.rating(), 5.0);
    EXPECT_EQ(copy.parentId(), QString("p"));
    EXPECT_EQ(copy.httpHeaders(), item.httpHeaders());
    EXPECT_EQ(copy.archiveDays(), 2);
    EXPECT_EQ(copy.channelNumber(), 3);
    // An absent argument keeps the value: rating and parentId cannot be cleared.
    const MediaItem same = item.copyWith({});
    EXPECT_EQ(same.rating(), 5.0);
    EXPECT_EQ(same.parentId(), QString("p"));
}

TEST(MediaItem, DownloadableByKindSchemeAndPath) {
    // The scheme and the extension are matched without regard to case, and the extension must
    // match whole: a.m3u8x passes where a.m3u8 would not. The query is ignored both ways, so
    // manifest.mpd?token=1 is refused and file.mp4?list=a.m3u8 accepted. A stalker address that
    // names live is refused even when the item's kind is movie.
    struct Case {
        MediaKind kind;
        const char* url;
        bool downloadable;
    } cases[] = {
        {MediaKind::movie, "http://h/movie/1.mp4", true},
        {MediaKind::live, "http://h/live/1.ts", false},
        {MediaKind::movie, "", false},
        {MediaKind::movie, "ftp://h/1.mp4", false},
        {MediaKind::movie, "HTTPS://h/1.mkv", true},
        {MediaKind::episode, "oxlen-xtream://episode/5?ext=mkv", true},
        {MediaKind::movie, "oxlen-stalker://movie/12", true},
        {MediaKind::episode, "oxlen-stalker://episode/12", true},
        {MediaKind::movie, "oxlen-stalker://live/12", false},
        {MediaKind::movie, "http://h/stream/index.M3U8", false},
        {MediaKind::movie, "http://h/a.m3u", false},
        {MediaKind::movie, "http://h/manifest.mpd?token=1", false},
        {MediaKind::movie, "http://h/a.m3u8x", true},
        {MediaKind::movie, "http://h/file.mp4?list=a.m3u8", true},
    };
    for (const auto& c : cases) {
        const MediaItem item = MediaItemData{.id = "i", .name = "n", .kind = c.kind, .url = c.url};
        EXPECT_EQ(item.isDownloadable(), c.downloadable) << c.url;
        // Playable asks only for an address, so the live, ftp and playlist rows are playable
        // though they cannot be downloaded.
        EXPECT_EQ(item.isPlayable(), !QString(c.url).isEmpty());
    }
}

TEST(MediaReaders, ChannelNumber) {
    // Accepted values run from 1 to 9999, and 0 stands for no number. A fraction is refused, not
    // cut, so 12.5 gives 0 while 12.0 gives 12. Texts may have spaces around them and leading
    // zeros, but a sign, a hex prefix or a trailing letter rejects them. The huge values must give
    // 0 and not wrap round into the range.
    struct Case {
        const char* json;
        int expected;
    } cases[] = {
        {R"({"v":12})", 12},
        {R"({"v":12.0})", 12},
        {R"({"v":" 12 "})", 12},
        {R"({"v":12.5})", 0},
        {R"({"v":"12a"})", 0},
        {R"({"v":"-12"})", 0},
        {R"({"v":0})", 0},
        {R"({"v":10000})", 0},
        {R"({"v":9999})", 9999},
        {R"({"v":1e300})", 0},
        {R"({"v":null})", 0},
        {R"({"v":"+5"})", 0},
        {R"({"v":"0x10"})", 0},
        {R"({"v":true})", 0},
        {R"({"v":-3})", 0},
        {R"({"v":"0012"})", 12},
        {R"({"v":18446744073709551615})", 0},
    };
    for (const auto& c : cases) {
        JsonDoc doc(c.json);
        EXPECT_EQ(channelNumberFromJson(doc["v"]), c.expected) << c.json;
    }
    // An absent key reads the same as a bad value.
    EXPECT_EQ(channelNumberFromJson(std::nullopt), 0);
}

TEST(MediaReaders, ArchiveDays) {
    // Looser than the channel number. A JSON number is truncated, 7.9 to 7, and a negative one
    // gives 0. A text must be a whole number, so "7.5" gives 0, but a sign and hex are allowed: "
    // 0x1f " is 1 * 16 + 15 = 31. 99999999999 is held at the largest int, whereas 1e300 is refused
    // and gives 0.
    struct Case {
        const char* json;
        int expected;
    } cases[] = {
        {R"({"v":7})", 7},
        {R"({"v":7.9})", 7},
        {R"({"v":"7"})", 7},
        {R"({"v":-1})", 0},
        {R"({"v":"abc"})", 0},
        {R"({"v":null})", 0},
        {R"({"v":" 0x1f "})", 31},
        {R"({"v":"+3"})", 3},
        {R"({"v":1e300})", 0},
        {R"({"v":-7.9})", 0},
        {R"({"v":"7.5"})", 0},
        {R"({"v":5000})", 5000},
        {R"({"v":99999999999})", 2147483647},
    };
    for (const auto& c : cases) {
        JsonDoc doc(c.json);
        EXPECT_EQ(archiveDaysFromJson(doc["v"]), c.expected) << c.json;
    }
}

TEST(MediaReaders, HeaderNameAndValue) {
    // Spaces around the name and its case are forgiven; a different spelling is not, so "User
    // Agent" without the hyphen finds nothing. The result is the canonical spelling, which lets
    // stored headers be compared by name.
    EXPECT_EQ(canonicalMediaHeaderName(u"user-agent "), QString("User-Agent"));
    EXPECT_EQ(canonicalMediaHeaderName(u" REFERER"), QString("Referer"));
    EXPECT_EQ(canonicalMediaHeaderName(u"origin"), QString("Origin"));
    EXPECT_EQ(canonicalMediaHeaderName(u"Cookie"), std::nullopt);
    EXPECT_EQ(canonicalMediaHeaderName(u"User Agent"), std::nullopt);

    EXPECT_TRUE(isValidMediaHeaderValue(QString(512, u'x')));
    EXPECT_FALSE(isValidMediaHeaderValue(QString(513, u'x')));
    EXPECT_FALSE(isValidMediaHeaderValue(u""));
    EXPECT_FALSE(isValidMediaHeaderValue(u"a\tb"));
    // Character 127 is the delete control character and is refused like the tab. Printable
    // characters outside ASCII are accepted, as the next line shows.
    EXPECT_FALSE(isValidMediaHeaderValue(QString("a") + QChar(127)));
    EXPECT_TRUE(isValidMediaHeaderValue(u"Mozilla/5.0 (ğüş) ✓"));
    EXPECT_TRUE(isValidMediaHeaderValue(u" padded "));  // tested as given, not trimmed
}

TEST(MediaKindText, NamesAndTextForm) {
    // The two functions are not inverses: toText adds the "MediaKind." prefix, whereas
    // mediaKindFromName takes the bare name in its exact case.
    EXPECT_EQ(toText(MediaKind::live), "MediaKind.live");
    EXPECT_EQ(mediaKindFromName(u"episode"), MediaKind::episode);
    EXPECT_EQ(mediaKindFromName(u"Episode"), std::nullopt);
}

}  // namespace

namespace {

TEST(MediaItemTexts, EveryTextReadsBackAsGiven) {
    // Lengths around the one- and two-byte length forms, multi-byte and astral characters.
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QString::fromUtf8("Şehir İzmir ğüöç"),
        QString::fromUtf8("😀 emoji 🎬"),
        QString(127, u'x'),
        QString(128, u'y'),
        QString(16383, u'z') + u'ş',
        QString(16384, u'w'),
        QString(1 << 20, u'd'),
    };
    // In the row with 16383 letters and one "ş", that last letter takes two bytes in UTF-8. The
    // text is 16384 units long as a QString but 16385 bytes as stored, so a length taken in the
    // wrong unit would show here.
    for (const QString& t : texts) {
        // The same text fills all the text fields, so a wrong length in one would spoil those read
        // after it. It cannot reveal two swapped fields; the mixed item further down does that.
        const MediaItem item = MediaItemData{.id = t,
                                             .name = t,
                                             .url = t,
                                             .imageUrl = t,
                                             .group = t,
                                             .description = t,
                                             .year = t,
                                             .genre = t,
                                             .duration = t,
                                             .parentId = t,
                                             .director = t,
                                             .cast = t};
        // parentId can be dereferenced even for the empty text, because giving a null QString
        // still makes it present.
        for (const QString& got :
             {item.id(), item.name(), item.url(), item.imageUrl(), item.group(), item.description(), item.year(),
              item.genre(), item.duration(), *item.parentId(), item.director(), item.cast()})
            EXPECT_EQ(got, t) << t.size();
        EXPECT_EQ(item.isPlayable(), !t.isEmpty());
    }
    // Each field keeps its own text when the others differ in length.
    const MediaItem mixed = MediaItemData{.id = "i",
                                          .name = QString(300, u'n'),
                                          .url = "",
                                          .imageUrl = "img",
                                          .group = QString::fromUtf8("Diğer"),
                                          .year = "2024",
                                          .cast = "c"};
    // The fields left unset lie between filled ones and must read as empty without shifting their
    // neighbours.
    EXPECT_EQ(mixed.id(), "i");
    EXPECT_EQ(mixed.name(), QString(300, u'n'));
    EXPECT_EQ(mixed.url(), "");
    EXPECT_EQ(mixed.imageUrl(), "img");
    EXPECT_EQ(mixed.group(), QString::fromUtf8("Diğer"));
    EXPECT_EQ(mixed.description(), "");
    EXPECT_EQ(mixed.year(), "2024");  // after a text that starts with a shared piece
    EXPECT_EQ(mixed.cast(), "c");
    // Not given at all, so absent, unlike the empty parentId in the loop above.
    EXPECT_FALSE(mixed.parentId().has_value());
}

TEST(MediaItemTexts, AnUnpairedSurrogateReadsAsTheReplacementCharacter) {
    // 0xD800 opens a surrogate pair, but "b" does not close it. UTF-8 has no form for half a pair,
    // so 0xFFFD is stored in its place and the original unit cannot be recovered.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QLatin1Char('b');
    const MediaItem item = MediaItemData{.id = "x", .name = lone};
    EXPECT_EQ(item.name(), QStringLiteral("a") + QChar(0xFFFD) + QLatin1Char('b'));
    // A pair split over two fields does not join.
    const MediaItem split = MediaItemData{.id = QString(QChar(0xD83D)), .name = QString(QChar(0xDE00))};
    // Side by side these two units would make one emoji. Each field is converted by itself, so
    // both halves are replaced.
    EXPECT_EQ(split.id(), QString(QChar(0xFFFD)));
    EXPECT_EQ(split.name(), QString(QChar(0xFFFD)));
}

TEST(MediaItemTexts, IdsReadAsTheirStoredUtf8) {
    // Covers an id with a two-byte letter, a parent id stored alongside a long address, a parent
    // id present but empty, and one absent. The last two must stay apart, since an empty text and
    // no text mean different things here.
    const struct {
        MediaItemData data;
        QByteArray id;
        std::optional<QByteArray> parentId;
    } cases[] = {
        {{.id = QString::fromUtf8("kanal-ş#1")}, "kanal-\xC5\x9F#1", std::nullopt},
        {{.id = "e", .url = "http://host.example/very/long/shared/1.ts", .parentId = QString("m3u-series-v2-1")},
         "e",
         "m3u-series-v2-1"},
        {{.name = "n", .parentId = QString()}, "", ""},
        {{}, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const MediaItem item(c.data);
        EXPECT_EQ(item.idUtf8(), c.id);
        const auto parent = item.parentIdUtf8();
        // Presence is compared first and fatally, so the values below are dereferenced only when
        // both exist.
        ASSERT_EQ(parent.has_value(), c.parentId.has_value()) << c.id.constData();
        if (parent) {
            EXPECT_EQ(*parent, *c.parentId);
        }
    }
}

TEST(MediaItemTexts, AnyTextReadsAsItsStoredUtf8) {
    // Addresses and groups start with a shared piece: the two parts come back joined.
    const QString longGroup(300, u'g');
    const MediaItem item(MediaItemData{.name = QString::fromUtf8("Ağ"),
                                       .url = "http://host.example/very/long/shared/1.ts",
                                       .imageUrl = QString::fromUtf8("http://img.example/ü.png"),
                                       .group = longGroup});
    // One scratch serves all the calls in this test, so each result is compared before the next
    // call may reuse the buffer.
    MediaItem::Utf8Scratch scratch;
    for (const MediaItem::Text field : {MediaItem::Text::name, MediaItem::Text::url, MediaItem::Text::imageUrl,
                                        MediaItem::Text::group, MediaItem::Text::description}) {
        // The description was not set, so the last branch expects an empty text.
        const QString expected = field == MediaItem::Text::name       ? QString::fromUtf8("Ağ")
                                 : field == MediaItem::Text::url      ? item.url()
                                 : field == MediaItem::Text::imageUrl ? item.imageUrl()
                                 : field == MediaItem::Text::group    ? longGroup
                                                                      : QString();
        EXPECT_EQ(item.utf8(field, scratch), expected.toUtf8()) << int(field);
    }
    // An item with nothing stored must still answer, with an empty text.
    EXPECT_TRUE(MediaItem().utf8(MediaItem::Text::url, scratch).isEmpty());
}

TEST(MediaItemTexts, ANewIdKeepsEverythingElse) {
    const MediaItemData data{.id = "old",
                             .name = QString::fromUtf8("Kanal Ö"),
                             .kind = MediaKind::movie,
                             .url = "http://h/1.mkv",
                             .group = "G",
                             .rating = 6.5,
                             .parentId = QString("p"),
                             .httpHeaders = {{"Referer", "r"}},
                             .archiveDays = 3,
                             .director = "d"};
    // The new id takes 7 bytes where the old one took 3, so the texts after it must still be found
    // once the length has changed.
    MediaItem item = MediaItem(data).copyWith({.id = QString::fromUtf8("yeni-ğ")});
    MediaItemData expected = data;
    expected.id = QString::fromUtf8("yeni-ğ");
    // Compared with an item built afresh from the same data, so a copy with a new id cannot be
    // told from one that had it from the start.
    EXPECT_EQ(item, MediaItem(expected));
    EXPECT_EQ(item.toJson(), MediaItem(expected).toJson());
    // A null QString inside the optional counts as given: it empties the id, whereas leaving the
    // field out would keep it.
    item = item.copyWith({.id = QString()});
    EXPECT_EQ(item.id(), "");
    EXPECT_EQ(item.name(), QString::fromUtf8("Kanal Ö"));
    // The opposite case: the source has no texts at all and gains its first through the copy.
    const MediaItem empty = MediaItem().copyWith({.id = QString("only")});
    EXPECT_EQ(empty.id(), "only");
    EXPECT_EQ(empty.name(), "");
}

TEST(MediaItemTexts, EqualityAndCopiesFollowTheValues) {
    // A rating of 0.0 is chosen so that resetting it below tests zero against absent; setting
    // parentId to an empty text does the same for that field.
    const MediaItemData base{.id = "a", .name = "N", .url = "u", .rating = 0.0, .channelNumber = 7};
    const MediaItem a = base;
    MediaItem copy = a;
    EXPECT_EQ(copy, a);
    copy = MediaItem(MediaItemData{.id = "b"});
    EXPECT_NE(copy, a);
    EXPECT_EQ(a.id(), "a");  // the copy owned its texts
    // One field changes per entry, so a field forgotten by the comparison fails at its own entry.
    // Shortening the address to nothing and adding a first cast text also change the stored
    // lengths.
    const std::function<void(MediaItemData&)> changes[] = {
        [](MediaItemData& d) { d.name = "M"; },
        [](MediaItemData& d) { d.url = ""; },
        [](MediaItemData& d) { d.cast = "x"; },
        [](MediaItemData& d) { d.rating.reset(); },
        [](MediaItemData& d) { d.parentId = QString(); },
        [](MediaItemData& d) { d.channelNumber = 8; },
        [](MediaItemData& d) { d.kind = MediaKind::episode; },
        [](MediaItemData& d) {
            d.httpHeaders = {{"Origin", "o"}};
        },
    };
    for (const auto& change : changes) {
        MediaItemData d = base;
        change(d);
        EXPECT_NE(MediaItem(d), a);
    }
    EXPECT_EQ(MediaItem(base).data().channelNumber, 7);
}

}  // namespace

TEST(MediaItemTexts, GroupKeysStandForTheirGroups) {
    const QString longGroup(200, QChar(u'ğ'));  // 400 bytes: more than a shared piece holds
    // The optional address lets two items share a group while their other texts differ.
    const auto withGroup = [](const QString& group, const QString& url = QString()) {
        return MediaItem(MediaItemData{.id = "i", .name = "N", .url = url, .group = group});
    };
    struct Case {
        const char* name;
        QString group;
    };
    const Case cases[] = {{"plain", "Spor"}, {"non-ASCII", "Çocuk | Ülke"}, {"empty", QString()}, {"long", longGroup}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaItem a = withGroup(c.group);
        const MediaItem b = withGroup(c.group, "http://other.example/x.ts");  // other texts around it
        // The key depends on the group alone, so items can be grouped by comparing integers.
        EXPECT_EQ(a.groupKey(), b.groupKey());
        if (c.group.isEmpty()) {
            EXPECT_EQ(a.groupKey(), 0);
        }
        // -1 means that the group has no key. Two different long groups would both give it, so
        // equal keys prove equal groups only from 0 upwards; for -1 the texts themselves have to
        // be compared.
        if (c.group == longGroup) {
            EXPECT_EQ(a.groupKey(), -1);
        }
        // Only a key from 0 upwards can be turned back into its group.
        if (a.groupKey() >= 0) {
            EXPECT_EQ(MediaItem::groupOfKey(a.groupKey()), c.group);
        }
    }
    // Keys follow the exact text: groups that differ in case are different groups.
    EXPECT_NE(withGroup("Spor").groupKey(), withGroup("spor").groupKey());
    EXPECT_EQ(MediaItem().groupKey(), 0);
}

TEST(MediaItemTextEquals, ComparesStoredTextsWithoutDecoding) {
    MediaItemData d;
    d.id = QStringLiteral("id-ö");
    d.url = QStringLiteral("http://stream.example.com/live/a/b/1.ts");
    d.group = QStringLiteral("Çocuk");
    // Present but empty, so it must equal "" just as the name, which was never set, does.
    d.parentId = QString();
    const MediaItem item(d);
    // The near misses matter most: "id-o" differs from the stored id in its last letter alone, and
    // the address without its final "s" is a prefix of the stored one, so a comparison that
    // stopped at the shorter length would wrongly accept it.
    const struct {
        MediaItem::Text field;
        const char* value;
        bool equal;
    } cases[] = {
        {MediaItem::Text::id, "id-ö", true},
        {MediaItem::Text::id, "id-o", false},
        {MediaItem::Text::url, "http://stream.example.com/live/a/b/1.ts", true},  // shared piece + rest
        {MediaItem::Text::url, "http://stream.example.com/live/a/b/1.t", false},
        {MediaItem::Text::group, "Çocuk", true},
        {MediaItem::Text::parentId, "", true},
        {MediaItem::Text::name, "", true},
        {MediaItem::Text::name, "x", false},
    };
    // The table holds UTF-8 bytes, so the value is decoded explicitly before the call.
    for (const auto& c : cases) EXPECT_EQ(item.textEquals(c.field, QString::fromUtf8(c.value)), c.equal) << c.value;
}
