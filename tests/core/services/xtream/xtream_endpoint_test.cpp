#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_transport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(XtreamEndpoint, NormalizesServerAddresses) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"example.com:8080/get.php", "https://example.com:8080"},
        {"HTTP://EXAMPLE.COM:80/player_api.php/", "http://example.com"},
        {"https://example.com:443", "https://example.com"},
        {"http://example.com:8443", "http://example.com:8443"},
        {"http://example.com:443", "http://example.com:443"},
        {"http://example.com/iptv/", "http://example.com/iptv"},
        {"http://example.com/iptv/xmltv.php", "http://example.com/iptv"},
        {"http://example.com/iptv/PANEL_API.PHP//", "http://example.com/iptv"},
        {"http://example.com/get.php/more", "http://example.com/get.php/more"},
        {"http://example.com/a/get.php?x=1", "http://example.com/a?x=1"},
        {"http://example.com/?", "http://example.com?"},
        {"http://example.com/p#frag", "http://example.com/p#frag"},
        {"http://[2001:DB8::1]:8080/", "http://[2001:db8::1]:8080"},
        {"  \t panel.example.com  ", "https://panel.example.com"},
        {"http://example.com///", "http://example.com"},
        {"http://exa%41mple.com/a%2Fb", "http://exaample.com/a%2Fb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XtreamService::normalizeXtreamEndpoint(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(XtreamEndpoint, RefusesUnusableAddresses) {
    const struct {
        const char* in;
        SourceError expected;
    } cases[] = {
        {"", SourceError::invalidServer()},
        {"   ", SourceError::invalidServer()},
        {"http://", SourceError::invalidServer()},
        {"http:///path", SourceError::invalidServer()},
        {"http://host:80x/", SourceError::invalidServer()},
        {"ftp://example.com", SourceError::invalidServerScheme()},
        {"rtmp://example.com", SourceError::invalidServerScheme()},
        {"http://user:secret@example.com", SourceError::serverHasCredentials()},
        {"user:secret@example.com:8080", SourceError::serverHasCredentials()},
        // What no URI holds is refused, not percent-encoded into another address.
        {"http://exa mple.com", SourceError::invalidServer()},
        {"exa<mple.com", SourceError::invalidServer()},
        {"exa%zzmple.com", SourceError::invalidServer()},
        {"http://example.com/a%2", SourceError::invalidServer()},
        {"http://example.com/a b", SourceError::invalidServer()},
        {"http://example.com/?q=\"x\"", SourceError::invalidServer()},
        {"http://example.com/#a|b", SourceError::invalidServer()},
        {"exa\tmple.com", SourceError::invalidServer()},
    };
    for (const auto& c : cases) {
        try {
            XtreamService::normalizeXtreamEndpoint(QString::fromUtf8(c.in));
            ADD_FAILURE() << "accepted " << c.in;
        } catch (const SourceError& e) {
            EXPECT_EQ(e, c.expected) << c.in << " gave " << e.what();
            // The error never repeats the address (which may hold a password).
            EXPECT_FALSE(e.message().contains(QStringLiteral("secret"))) << c.in;
        }
    }
}

TEST(XtreamEndpoint, ExplicitScheme) {
    EXPECT_TRUE(XtreamService::hasExplicitScheme(QStringLiteral("   rtsp://x")));
    EXPECT_TRUE(XtreamService::hasExplicitScheme(QStringLiteral("a+b.c-d://x")));
    EXPECT_FALSE(XtreamService::hasExplicitScheme(QStringLiteral("host:8080")));
    EXPECT_FALSE(XtreamService::hasExplicitScheme(QStringLiteral("host:8080/x://y")));
    EXPECT_FALSE(XtreamService::hasExplicitScheme(QStringLiteral("1http://x")));
    EXPECT_EQ(XtreamService::normalizeEndpoint(QStringLiteral("/a/b///")), QStringLiteral("/a/b"));
    EXPECT_EQ(XtreamService::normalizeEndpoint(QStringLiteral("///")), QString());
}

TEST(XtreamEndpoint, RequestAddressEncodesParametersInOrderAndDropsTheBaseQuery) {
    const QUrl base = XtreamTransport::baseUri(QStringLiteral("http://example.com:8080/sub/?token=abc#f"));
    const QUrl url = XtreamTransport::endpoint(base, QStringLiteral("us er"), QStringLiteral("p&ss=ş~"),
                                               QStringLiteral("get_short_epg"),
                                               {{QStringLiteral("stream_id"), QStringLiteral("7")},
                                                {QStringLiteral("limit"), QStringLiteral("10")},
                                                {QStringLiteral("stream_id"), QStringLiteral("8")}});
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              QStringLiteral("http://example.com:8080/sub/player_api.php?username=us+er&password=p%26ss%3D%C5%9F~"
                             "&action=get_short_epg&stream_id=8&limit=10"));
    const QUrl account = XtreamTransport::endpoint(XtreamTransport::baseUri(QStringLiteral("example.com")),
                                                   QStringLiteral("u"), QStringLiteral("p"), QString(), {});
    EXPECT_EQ(account.toString(QUrl::FullyEncoded),
              QStringLiteral("https://example.com/player_api.php?username=u&password=p"));
}

}  // namespace
