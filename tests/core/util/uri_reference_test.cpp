/*
 * Checks the parsing of URI references, their normal form, the path as a list of segments, and
 * percent encoding. Parsing keeps the components as written and tolerates much that is not
 * strictly valid, such as spaces and stray percent signs. Changes of case, default ports, escapes
 * and dot segments come with normalized(), whose parts can be edited and written back as text.
 */
#include "core/util/uri_reference.h"
#include "core/util/percent_encoding.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(UriReference, SplitsComponentsAsWritten) {
    const QString text = QStringLiteral("HTTP://u:p@Host.example:8080/a/b%20c?x=1&y#frag?x");
    const auto uri = UriReference::parse(text);
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme(), u"HTTP");
    EXPECT_EQ(uri->userInfo(), u"u:p");
    EXPECT_EQ(uri->host(), u"Host.example");
    EXPECT_EQ(uri->path(), u"/a/b%20c");
    EXPECT_EQ(uri->query(), u"x=1&y");
    EXPECT_EQ(uri->fragment(), u"frag?x");
    // Scheme and host are lower-cased here, while the user info, the path and its %20 stay.
    EXPECT_EQ(uri->normalized().toString(), u"http://u:p@host.example:8080/a/b%20c?x=1&y#frag?x");
}

TEST(UriReference, RejectsWhatCannotBeAUri) {
    // These fail on their structure: a port that is not a number or is far too long, an unclosed
    // or misplaced bracket, a short IPv6 address, a second at sign or port colon, a scheme that is
    // empty or starts with a digit.
    const char* bad[] = {"http://h:8o/",    "http://[::1/",
                         "http://[1:2:3]/", "http://a@b@c/",
                         "http://h[1]/",    "http://a:b:80/",
                         "9p://h/",         ":x",
                         "http://u[1]@h/",  "http://h:123456789012345678901/"};
    for (const char* text : bad) EXPECT_FALSE(UriReference::parse(QString::fromUtf8(text))) << text;
    // Accepted although unusual: an empty port, a zone id, raw spaces, a broken escape, a
    // reference without a scheme and empty text.
    const char* good[] = {"http://h:/x",
                          "http://[::1]:80/",
                          "http://[fe80::1%25eth0]/",
                          "a b:c",
                          "rtsp://h/x y|z=1",
                          "http://h/%zz",
                          "//h/x",
                          "",
                          "http://[::ffff:1.2.3.4]/",
                          "http://h:0080/"};
    for (const char* text : good) EXPECT_TRUE(UriReference::parse(QString::fromUtf8(text))) << text;
    // A scheme cannot hold a space, so the colon does not end one here.
    EXPECT_FALSE(UriReference::parse(u"a b:c")->hasScheme());
    EXPECT_FALSE(UriReference::parse(u"//h/x")->hasScheme());
    EXPECT_TRUE(UriReference::parse(u"//h/x")->hasAuthority());
}

TEST(UriReference, NormalForm) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://H.Example:80/%7euser/%2f/%e2%82%ac", "http://h.example/~user/%2F/%E2%82%AC"},
        {"https://h:443/a/./b/../c?", "https://h/a/c?"},
        {"http://h:0080/", "http://h/"},
        {"http://h:8080", "http://h:8080"},
        {"http://h/a b|c?q=a b#f g", "http://h/a%20b%7Cc?q=a%20b#f%20g"},
        {"http://h/%zz%4", "http://h/%25zz%254"},
        {"http://@h/x", "http://h/x"},
        {"http://h/ä", "http://h/%C3%A4"},
        {"http://h/a/..", "http://h/"},
        {"rtmp://h/live?x=1", "rtmp://h/live?x=1"},
    };
    // Ports 80 for http and 443 for https are dropped, 0080 included. %7e becomes a plain tilde,
    // but %2f stays escaped, since a decoded slash would split the segment. A percent sign that
    // starts no valid escape becomes %25, and an empty query or user info disappears.
    for (const auto& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        const auto uri = UriReference::parse(in);
        ASSERT_TRUE(uri) << c.in;
        EXPECT_EQ(uri->normalized().toString(), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(UriReference, PathSegmentsRoundTrip) {
    const QString text = QStringLiteral("http://h/a%2Fb//c%20d/%FF/");
    UriParts parts = UriReference::parse(text)->normalized();
    const QStringList segments = parts.pathSegments();
    // The path is split before it is decoded, so %2F ends up inside "a/b" instead of dividing it.
    // The double slash and the trailing one give empty segments, and %FF stays raw because it is
    // not valid UTF-8.
    EXPECT_EQ(segments, (QStringList{"a/b", "", "c d", "%FF", ""}));
    parts.setPathSegments(segments);
    // A piece that does not decode goes back as written, not escaped twice.
    EXPECT_EQ(parts.toString(), u"http://h/a%2Fb//c%20d/%FF/");
}

TEST(PercentEncoding, DecodeAndEncode) {
    EXPECT_EQ(percentDecode(u"a%20b+c"), u"a b+c");
    // The flag turns a plus into a space, as in form data.
    EXPECT_EQ(percentDecode(u"a%20b+c", true), u"a b c");
    EXPECT_EQ(percentDecode(u"%C4%9F-ç"), QString::fromUtf8("ğ-ç"));
    EXPECT_FALSE(percentDecode(u"%FF"));
    EXPECT_FALSE(percentDecode(u"%4"));
    EXPECT_FALSE(percentDecode(u"%zz"));
    EXPECT_EQ(percentDecodeOrRaw(u"%zz"), u"%zz");
    // The three encoders differ in what they leave alone: a component keeps !*'(), a query
    // component writes a space as plus and escapes ! and *, and a path segment keeps :@;= but
    // escapes slash and percent.
    EXPECT_EQ(encodeUriComponent(QString::fromUtf8("a b!*'()~ğ/")), u"a%20b!*'()~%C4%9F%2F");
    EXPECT_EQ(encodeQueryComponent(QString::fromUtf8("a b!*~ğ")), u"a+b%21%2A~%C4%9F");
    EXPECT_EQ(encodePathSegment(u"a b:@;=/%"), u"a%20b:@;=%2F%25");
    EXPECT_TRUE(containsPercentEscape(u"x%2fy"));
    EXPECT_FALSE(containsPercentEscape(u"x%2gy%"));
}

}  // namespace
