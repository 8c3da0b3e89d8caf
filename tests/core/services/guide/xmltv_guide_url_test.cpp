/*
 * Tests how a guide address is obtained from a playlist: from an attribute on the playlist's first
 * line, or derived from the playlist's own address. The first line is gathered from chunks by
 * XmltvHeaderLine, and its bytes then go to xmltvUrlFromHeader. Derivation by xmltvFallbackUrl is
 * tested on its own, as is the isHttpUrl check. Most tests walk a table in which a null address
 * means that no result is expected.
 */
#include "core/services/guide/xmltv_guide_url.h"

#include <gtest/gtest.h>

#include <vector>

using namespace oxlen;

namespace {

// The first absolute http or https entry with a host wins, across commas and across both attribute
// names; relative, ftp and hostless entries are passed over. Attribute names match in any case,
// but the #EXTM3U tag must be upper case. A byte that is not valid UTF-8 becomes the replacement
// character, as the last row shows.
TEST(XmltvGuideUrl, FromThePlaylistsFirstLine) {
    const struct {
        QByteArray line;
        const char* url;  // nullptr: none
    } cases[] = {
        {"#EXTM3U url-tvg=\"http://a.example/1.xml,http://b.example/2.xml\"", "http://a.example/1.xml"},
        {"#EXTM3U x-tvg-url='https://b.example/g.xml.gz'", "https://b.example/g.xml.gz"},
        {"#EXTM3U URL-TVG = \"http://c.example/x.xml\" tvg-shift=\"1\"", "http://c.example/x.xml"},
        {"#EXTM3U url-tvg=\" , /relative.xml, http://e.example/e.xml \"", "http://e.example/e.xml"},
        {"#EXTM3U url-tvg=\"/relative.xml,ftp://f.example/x.xml\"", nullptr},
        {"#EXTM3U url-tvg=\"/relative.xml\" x-tvg-url=\"http://d.example/z.xml\"", "http://d.example/z.xml"},
        {"#EXTM3U url-tvg=\"http:///no-host.xml\"", nullptr},
        {"\xEF\xBB\xBF#EXTM3U url-tvg=\"http://bom.example/g.xml\"", "http://bom.example/g.xml"},
        {"  #EXTM3U url-tvg=\"http://blank.example/g.xml\"\r", "http://blank.example/g.xml"},
        // Byte-order marks beyond the first are white space to the trim, at the start and in a piece.
        {"\xEF\xBB\xBF\xEF\xBB\xBF#EXTM3U url-tvg=\"http://bom2.example/g.xml\"", "http://bom2.example/g.xml"},
        {"#EXTM3U url-tvg=\"\xEF\xBB\xBFhttp://bom3.example/g.xml\xEF\xBB\xBF\"", "http://bom3.example/g.xml"},
        {"#EXTINF:-1 url-tvg=\"http://a.example/1.xml\"", nullptr},
        {"#extm3u url-tvg=\"http://a.example/1.xml\"", nullptr},
        {"#EXTM3U", nullptr},
        {"", nullptr},
        {"#EXTM3U url-tvg=\"http://a.example/\xFF.xml\"", "http://a.example/\xEF\xBF\xBD.xml"},
    };
    for (const auto& c : cases) {
        const auto url = xmltvUrlFromHeader(c.line);
        if (c.url) {
            // ASSERT rather than EXPECT, since the next line dereferences the result.
            ASSERT_TRUE(url) << c.line.toStdString();
            EXPECT_EQ(*url, QUrl(QString::fromUtf8(c.url))) << c.line.toStdString();
        } else {
            EXPECT_FALSE(url) << c.line.toStdString() << " -> " << url.value_or(QUrl()).toString().toStdString();
        }
    }
}

// The limit is tested between chunks, not inside one: a chunk that crosses it is still kept whole,
// and gathering stops after it. Reaching exactly 65,536 bytes does not stop it.
TEST(XmltvGuideUrl, FirstLineReadUpTo65536BytesAndTheChunkThatCrossesThem) {
    const QByteArray attribute = " url-tvg=\"http://g.example/epg.xml\"";
    // A first line of `length` bytes whose attribute ends at byte `end`, then the rest of a playlist.
    const auto body = [&](qsizetype end, qsizetype length) {
        // The 7 is the length of "#EXTM3U". Spaces before the attribute push its end to `end`, and
        // spaces after it fill the line to `length`, so `end` must be at least 42 here and
        // `length` no less than `end`. With 100 and 103, 58 spaces precede the 35-byte attribute
        // and 3 follow it.
        return "#EXTM3U" + QByteArray(end - 7 - attribute.size(), ' ') + attribute + QByteArray(length - end, ' ') +
               "\n#EXTINF:-1,X\nhttp://h/1\n";
    };
    const struct {
        const char* what;
        qsizetype attributeEnd, lineLength;
        std::vector<qsizetype> chunks;  // sizes of the first chunks; the rest of the body follows in one
        // Whether the attribute lies inside the gathered bytes. With chunks of 65,536 and 1,
        // gathering ends at 65,537, short of an attribute that ends at 65,600.
        bool found;
        // The line feed and what follows it are not counted, so a first chunk holding the whole
        // body still gives 103.
        qsizetype gathered;  // bytes the line holds in the end
    } cases[] = {
        {"the line feed in the first chunk", 100, 103, {}, true, 103},
        {"the crossing chunk reaches the attribute", 65'600, 200'000, {40'000, 40'000}, true, 80'000},
        {"exactly 65,536 bytes, then the line feed", 65'600, 65'603, {65'536}, true, 65'603},
        {"one chunk much longer than the limit", 300'000, 400'000, {}, true, 400'000},
        {"the attribute beyond the crossing chunk", 70'000, 80'000, {65'000, 1'000}, false, 66'000},
        {"the attribute in the chunk after the crossing one", 65'600, 80'000, {65'536, 1}, false, 65'537},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = body(c.attributeEnd, c.lineLength);
        XmltvHeaderLine line(65'536);
        qsizetype at = 0;
        bool more = true;
        for (size_t k = 0; more && at < bytes.size(); ++k) {
            // Once the listed sizes run out, the rest of the body goes in as one chunk. Listed
            // sizes must fit in the body, since sliced() requires a range inside it.
            const qsizetype size = k < c.chunks.size() ? c.chunks[k] : bytes.size() - at;
            more = line.add(QByteArrayView(bytes).sliced(at, size));
            at += size;
        }
        // Each case must end because add() reported the line complete or the limit passed, not
        // because the body ran out.
        EXPECT_FALSE(more) << c.what;
        EXPECT_EQ(line.bytes().size(), c.gathered) << c.what;
        EXPECT_EQ(xmltvUrlFromHeader(line.bytes()).has_value(), c.found) << c.what;
    }
}

// The last path segment must be get.php, in any case, and both username and password must be
// present and not empty. An empty duplicate is skipped in favour of a later value. The result
// keeps host, port and folder, puts username first, and drops other parameters and the fragment.
TEST(XmltvGuideUrl, PanelListsHaveTheirGuideAtXmltvPhp) {
    const struct {
        const char* playlist;
        const char* guide;  // nullptr: none
    } cases[] = {
        {"http://panel.example:8080/get.php?username=u&password=p&type=m3u_plus&output=ts",
         "http://panel.example:8080/xmltv.php?username=u&password=p"},
        {"https://panel.example/sub/GET.PHP?USERNAME=u&Password=p#top",
         "https://panel.example/sub/xmltv.php?username=u&password=p"},
        {"http://panel.example/get.php?password=p%26q&username=a%20b",
         "http://panel.example/xmltv.php?username=a+b&password=p%26q"},
        {"http://panel.example/get.php?username=&username=u2&password=p",
         "http://panel.example/xmltv.php?username=u2&password=p"},
        {"http://panel.example/get.php?username=u", nullptr},
        {"http://panel.example/get.php?username=u&password=", nullptr},
        {"http://panel.example/list.m3u?username=u&password=p", nullptr},
        {"http://panel.example/get.php/?username=u&password=p", nullptr},
        {"http://panel.example", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = xmltvFallbackUrl(QString::fromUtf8(c.playlist));
        if (c.guide) {
            ASSERT_TRUE(url) << c.playlist;
            // Compared as text, so parameter order and encoding count too: a space comes out as
            // "+", while an encoded ampersand stays "%26" and cannot split the password.
            EXPECT_EQ(url->toString().toStdString(), c.guide) << c.playlist;
        } else {
            EXPECT_FALSE(url) << c.playlist << " -> " << url.value_or(QUrl()).toString().toStdString();
        }
    }
}

// The scheme matches in any case and a host is required; user details, a port and a query are
// accepted. Local paths, other schemes and empty text are refused.
TEST(XmltvGuideUrl, HttpAddresses) {
    for (const char* yes : {"http://a.example", "HTTPS://a.example/x?y", "http://user:pw@a.example:81/"})
        EXPECT_TRUE(isHttpUrl(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"ftp://a.example", "http:///x", "/local/file.m3u", "local-file", "file:///tmp/a.m3u", ""})
        EXPECT_FALSE(isHttpUrl(QString::fromUtf8(no))) << no;
}

}  // namespace
