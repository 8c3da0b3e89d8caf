#include "core/services/m3u/m3u_parser.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/util/utf8.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace oxlen;

namespace {

MediaList parse(const QString& text) {
    return parseM3uPlaylist(text).items;
}
MediaList parse(const char* text) {
    return parse(QString::fromUtf8(text));
}

QString codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const M3uLoadException& e) {
        return e.code();
    }
    return QStringLiteral("no failure");
}

QString header(const MediaItem& item, const char* name) {
    for (const auto& [n, v] : item.httpHeaders())
        if (n == QLatin1String(name)) return v;
    return QStringLiteral("<none>");
}

TEST(M3uParser, FailsWithoutPlayableEntries) {
    const char* texts[] = {
        "",
        "#EXTM3U",
        "#EXTM3U\n#EXTINF:-1,A\n#EXTINF:-1,B\n",
        "#EXTM3U\n#EXTINF:-1,A\nrelative/path.ts\n",
        "#EXTINF:-1,A\nfile.ts\n# comment\n",
        "just text\nmore text",
    };
    for (const char* text : texts) EXPECT_EQ(codeOf([&] { parse(text); }), "noPlayableStream") << text;
    EXPECT_EQ(M3uLoadException::noPlayableStream().message(),
              QString::fromUtf8("Playlist içinde oynatılabilir yayın bulunamadı."));
    EXPECT_EQ(M3uLoadException::tooLarge().message(), QString::fromUtf8("Playlist çok büyük."));
}

TEST(M3uParser, PendingEntryRules) {
    // A second #EXTINF replaces the first; empty lines, comments and unknown directives keep the
    // entry pending; a stream line that is not accepted ends it.
    const MediaList items = parse(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"first\",First\n"
        "#EXTINF:-1 tvg-id=\"second\" group-title=\"News\",Second\n"
        "\n"
        "#EXTM3U x=1\n"
        "#PLAYER-OPTION:foo\n"
        "   \n"
        "http://h.example/a.ts\n"
        "#EXTINF:-1,Lost\n"
        "not/a/uri\n"
        "http://h.example/orphan.ts\n"
        "#extinf:-1,lower case is a comment\n"
        "#EXTINF:-1,Third\n"
        "http://h.example:99999x/bad-port.ts\n"
        "#EXTINF:-1,Fourth\n"
        "rtmp://h.example/live/c\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->id(), "second");
    EXPECT_EQ(items[0]->name(), "Second");
    EXPECT_EQ(items[0]->group(), "News");
    EXPECT_EQ(items[0]->url(), "http://h.example/a.ts");
    EXPECT_EQ(items[1]->name(), "Fourth");
    EXPECT_EQ(items[1]->group(), QString::fromUtf8("Diğer"));
}

TEST(M3uParser, LineBreaksByteOrderMarkAndTrimming) {
    const QString bom = QString(QChar(0xFEFF));
    const QString nbsp = QString(QChar(0xA0));
    const QString text = bom + "#EXTM3U\r\n#EXTINF:-1 tvg-id=\"a\",  A  \r\n  http://h.example/1.ts " + nbsp +
                         "\r#EXTINF:-1 tvg-id=\"b\",B\rhttp://h.example/2.ts\n\n#EXTINF:-1 tvg-id=\"c\",C\n" + bom +
                         "http://h.example/3.ts";
    const MediaList items = parse(text);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->name(), "A");
    EXPECT_EQ(items[0]->url(), "http://h.example/1.ts");
    EXPECT_EQ(items[1]->url(), "http://h.example/2.ts");
    EXPECT_EQ(items[2]->url(), "http://h.example/3.ts");
}

TEST(M3uParser, ExtinfAttributesAndTitle) {
    const MediaList items = parse(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"x\" tvg-name=\"News, Late\" group-title='Haber, Gece' tvg-logo=http://img.example/l.png "
        "tvg-id=\"y\",Late News, Part 2\n"
        "http://h.example/1.ts\n"
        "#EXTINF:-1 tvg-name=\"Fallback Name\",\n"
        "http://h.example/2.ts\n"
        "#EXTINF:-1 tvg-name=\"\" bad= alone name=\"ignored\",\n"
        "http://h.example/3.ts\n"
        "#EXTINF:-1 group-title=\"  Spaced  \" tvg-logo=\"\" type=\"movie\" tvg-chno=\" 7 \",Title\n"
        "http://h.example/4.ts\n"
        "#EXTINF:-1 group-title=\"unclosed tvg-name=x,Unclosed\n"
        "http://h.example/5.ts\n");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0]->id(), "y");
    EXPECT_EQ(items[0]->name(), "Late News, Part 2");
    EXPECT_EQ(items[0]->group(), "Haber, Gece");
    EXPECT_EQ(items[0]->imageUrl(), "http://img.example/l.png");
    EXPECT_EQ(items[1]->name(), "Fallback Name");
    EXPECT_EQ(items[2]->name(), QString::fromUtf8("İsimsiz kanal"));
    EXPECT_EQ(items[3]->group(), "Spaced");
    EXPECT_EQ(items[3]->imageUrl(), "");
    EXPECT_EQ(items[3]->channelNumber(), 7);
    // The open double quote hides the comma: the whole line is attributes, the title is empty
    // and the tvg-name stands in.
    EXPECT_EQ(items[4]->name(), "x");
    EXPECT_EQ(items[4]->group(), "\"unclosed");
}

TEST(M3uParser, ChannelNumbersOnlyForLiveItems) {
    struct {
        const char* chno;
        const char* url;
        int expected;
    } cases[] = {
        {"7", "http://h.example/live/u/p/1.ts", 7}, {"7", "http://h.example/movie/u/p/1.mkv", 0},
        {"10000", "http://h.example/1.ts", 0},      {"9999", "http://h.example/1.ts", 9999},
        {"0", "http://h.example/1.ts", 0},          {"7.0", "http://h.example/1.ts", 0},
        {"00012", "http://h.example/1.ts", 12},     {"-3", "http://h.example/1.ts", 0},
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral("#EXTINF:-1 tvg-chno=\"%1\",Ch\n%2\n")
                                 .arg(QString::fromUtf8(c.chno), QString::fromUtf8(c.url));
        EXPECT_EQ(parse(text).at(0)->channelNumber(), c.expected) << c.chno << " " << c.url;
    }
}

TEST(M3uParser, HeadersFromDirectivesAndPipeOptions) {
    const MediaList items = parse(
        "#EXTM3U\n"
        "#EXTVLCOPT:http-user-agent=Before/1.0\n"
        "#EXTINF:-1,One\n"
        "#EXTVLCOPT:http-referrer=http://ref.example/page?a=b\n"
        "#EXTVLCOPT:HTTP-USER-AGENT = Agent=1 \n"
        "#EXTVLCOPT:=nameless\n"
        "#EXTVLCOPT:network-caching=1000\n"
        "#EXTHTTP:{\"origin\":\"http://o.example\",\"cookie\":\"c=1\",\"Referer\":5}\n"
        "http://h.example/1.ts|User-Agent=Pipe%20Agent&http-user-agent=ignored&Referer=http://u:p@ref.example/\n"
        "#EXTINF:-1,Two\n"
        "http://h.example/2.ts|Referer=http://ref.example/?password=x&Origin=%ZZ\n"
        "#EXTINF:-1,Three\n"
        "#EXTHTTP:not json\n"
        "#EXTHTTP:{\"User-Agent\":\"x\",\"User-Agent\":\"y\"}\n"
        "http://h.example/3.ts|no options here\n");
    ASSERT_EQ(items.size(), 3u);
    const MediaItem& one = *items[0];
    // Directive order, then the pipe option replaces the agent in its place.
    ASSERT_EQ(one.httpHeaders().size(), 3);
    EXPECT_EQ(one.httpHeaders()[0].first, "Referer");
    EXPECT_EQ(one.httpHeaders()[0].second, "http://ref.example/page?a=b");
    EXPECT_EQ(one.httpHeaders()[1].first, "User-Agent");
    EXPECT_EQ(one.httpHeaders()[1].second, "Pipe Agent");
    EXPECT_EQ(one.httpHeaders()[2].first, "Origin");
    EXPECT_EQ(one.url(),
              "http://h.example/1.ts|User-Agent=Pipe%20Agent&http-user-agent=ignored&Referer=http://u:p@ref.example/");
    EXPECT_EQ(m3uPlaybackUrl(one.url()), "http://h.example/1.ts");
    // Credential-bearing referers and undecodable values are dropped.
    EXPECT_TRUE(items[1]->httpHeaders().isEmpty());
    EXPECT_EQ(header(*items[2], "User-Agent"), "y");
    EXPECT_EQ(m3uPlaybackUrl(items[2]->url()), items[2]->url());
}

TEST(M3uParser, PlaybackUrl) {
    struct {
        const char* line;
        const char* playback;
    } cases[] = {
        {"http://h/1.ts|User-Agent=x", "http://h/1.ts"},
        {"http://h/1.ts|a_b-c=", "http://h/1.ts"},
        {"http://h/1.ts|no equals", "http://h/1.ts|no equals"},
        {"http://h/1.ts|=x|User-Agent=y", "http://h/1.ts|=x|User-Agent=y"},
        {"|User-Agent=x", "|User-Agent=x"},
        {" http://h/1.ts |User-Agent=x", " http://h/1.ts "},
    };
    for (const auto& c : cases) EXPECT_EQ(m3uPlaybackUrl(QString::fromUtf8(c.line)), QString::fromUtf8(c.playback));
}

TEST(M3uParser, DirectivesOnlyForThePendingEntry) {
    const MediaList items = parse(
        "#EXTGRP:Early\n"
        "#EXTINF:-1,A\n"
        "#EXTGRP:  Group A  \n"
        "http://h.example/a.ts\n"
        "#EXTGRP:Between\n"
        "#EXTINF:-1,B\n"
        "#EXTGRP:First\n"
        "#EXTGRP:\n"
        "http://h.example/b.ts\n"
        "#EXTINF:-1 group-title=\" \",C\n"
        "#EXTGRP:Group C\n"
        "http://h.example/c.ts\n"
        "#EXTINF:-1 group-title=\"Set\",D\n"
        "#EXTGRP:Ignored\n"
        "http://h.example/d.ts\n");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]->group(), "Group A");
    EXPECT_EQ(items[1]->group(), QString::fromUtf8("Diğer"));
    EXPECT_EQ(items[2]->group(), "Group C");
    EXPECT_EQ(items[3]->group(), "Set");
}

TEST(M3uParser, ExtgrpThatWouldChangeTheKindIsNotTaken) {
    const MediaList items = parse(
        "#EXTINF:-1,Film\n#EXTGRP:Yerli Diziler\nhttp://h.example/film.mkv\n"
        "#EXTINF:-1,Film\n#EXTGRP:Aksiyon\nhttp://h.example/film2.mkv\n"
        "#EXTINF:-1,Kanal\n#EXTGRP:Diziler\nhttp://h.example/kanal.ts\n");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->kind(), MediaKind::movie);
    EXPECT_EQ(items[0]->group(), QString::fromUtf8("Diğer"));
    EXPECT_EQ(items[1]->kind(), MediaKind::movie);
    EXPECT_EQ(items[1]->group(), "Aksiyon");
    // A live channel keeps any group: URLs without a video extension are live whatever it says.
    EXPECT_EQ(items[2]->kind(), MediaKind::live);
    EXPECT_EQ(items[2]->group(), "Diziler");
}

TEST(M3uParser, BareLists) {
    const MediaList items = parse(
        "http://h.example/path/My%20Channel.ts\n"
        "#EXTVLCOPT:http-user-agent=Bare/1\n"
        "#EXTGRP:Bare Group\n"
        "rtsp://cam.example/stream\n"
        "file:///tmp/x.ts\n"
        "http://h.example/play?id=1\n"
        "http://h.example/a=b.ts\n"
        "http://h.example/.hidden\n"
        "udp://@239.0.0.1:1234\n"
        "ftp://h.example/x.ts\n"
        "http:///no-host.ts\n"
        "http://h.example/x.ts|User-Agent=ok\n");
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0]->name(), "My Channel");
    EXPECT_EQ(items[0]->kind(), MediaKind::live);
    EXPECT_EQ(items[1]->name(), "stream");
    EXPECT_EQ(header(*items[1], "User-Agent"), "Bare/1");
    EXPECT_EQ(items[1]->group(), "Bare Group");
    EXPECT_EQ(items[2]->name(), "play");
    EXPECT_EQ(items[3]->name(), QString::fromUtf8("İsimsiz kanal"));
    EXPECT_EQ(items[4]->name(), ".hidden");
    EXPECT_EQ(items[5]->url(), "udp://@239.0.0.1:1234");
    EXPECT_EQ(items[6]->name(), "x");
    EXPECT_EQ(header(*items[6], "User-Agent"), "ok");
    // Only lower-case "#extinf" lines: still a bare list.
    EXPECT_EQ(parse("#extinf:-1,X\nhttp://h.example/y.ts\n").at(0)->name(), "y");
}

TEST(M3uParser, EntryLimit) {
    const auto playlist = [](int n) {
        QByteArray text = "#EXTM3U\n";
        text.reserve(n * 32);
        for (int i = 0; i < n; ++i) {
            text += "#EXTINF:-1,C\nhttp://h.example/";
            text += QByteArray::number(i);
            text += '\n';
        }
        return text;
    };
    EXPECT_EQ(parseM3uPlaylistUtf8(playlist(400000)).items.size(), 400000u);
    EXPECT_EQ(codeOf([&] { parseM3uPlaylistUtf8(playlist(400001)); }), "playlistTooLarge");
    // Far above the limit, and in a bare list.
    QByteArray bare;
    for (int i = 0; i < 450000; ++i) bare += "http://h.example/" + QByteArray::number(i) + "\n";
    EXPECT_EQ(codeOf([&] { parseM3uPlaylistUtf8(bare); }), "playlistTooLarge");
}

TEST(M3uParser, BytesAreReadAsLenientUtf8) {
    // Malformed sequences become U+FFFD, NUL bytes are characters, a BOM inside a title stays.
    static const char raw[] =
        "#EXTINF:-1 group-title=\"G\xff\",Na\xc3\0me\xef\xbb\xbfX\nhttp://h.example/\xe2\x82.ts\n";
    const QByteArray bytes(raw, sizeof raw - 1);
    const MediaList items = parseM3uPlaylistUtf8(bytes).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->group(), QString::fromUtf8("G\xef\xbf\xbd"));
    EXPECT_EQ(items[0]->name(), QString::fromUtf8("Na\xef\xbf\xbd") + QChar(0) + QString::fromUtf8("me\xef\xbb\xbfX"));
    EXPECT_EQ(items[0]->url(), decodeUtf8Lenient("http://h.example/\xe2\x82.ts"));
    EXPECT_TRUE(items[0]->url().contains(QChar(0xFFFD)));
    // The text and the byte entry points agree.
    const QString text = QString::fromUtf8(bytes);
    const MediaList fromText = parseM3uPlaylist(text).items;
    ASSERT_EQ(fromText.size(), 1u);
    EXPECT_EQ(fromText[0]->toJson(), items[0]->toJson());
}

}  // namespace
