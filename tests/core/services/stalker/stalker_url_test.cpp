#include "core/services/stalker/stalker_url.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// The two endpoints differ in depth: the portal directory of this one lies above server/, while
// the next one has its script directly under the root. The non-default port shows that a port is
// carried into derived addresses.
const QUrl kDeepEndpoint(QStringLiteral("http://portal.example:8080/stalker_portal/server/load.php"));
const QUrl kFlatEndpoint(QStringLiteral("https://portal.example/portal.php"));

TEST(StalkerUrlTest, ReferencesCarryOnlySafeCommands) {
    EXPECT_EQ(StalkerUrl::movie("42", std::nullopt, false), "oxlen-stalker://movie/42");
    EXPECT_EQ(StalkerUrl::movie("42", std::nullopt, true), "oxlen-stalker://movie/42?files=1");
    // A command pointing at a remote host is left out, so the result equals the one built without
    // a command.
    EXPECT_EQ(StalkerUrl::movie("42", QStringLiteral("http://cdn.example/a.mkv"), false), "oxlen-stalker://movie/42");
    // The command is trimmed first and then form-encoded: the inner space becomes + and the
    // slashes %2F.
    EXPECT_EQ(StalkerUrl::live("7", QStringLiteral("  ffrt http://localhost/ch/1023_ ")),
              "oxlen-stalker://live/7?cmd=ffrt+http%3A%2F%2Flocalhost%2Fch%2F1023_");
    // A token parameter drops the whole command; it is not cut out of the address.
    EXPECT_EQ(StalkerUrl::live("7", QStringLiteral("ffrt http://localhost/ch/1023?token=abc")),
              "oxlen-stalker://live/7");
    // In the path a space becomes %20 rather than +, and the slash is escaped so that the id
    // remains one segment.
    EXPECT_EQ(StalkerUrl::live("a b/c", std::nullopt), "oxlen-stalker://live/a%20b%2Fc");
    // Parameters come in a fixed order: style, cmd, season_id, episode_id. Exact string comparison
    // makes that order part of the contract.
    EXPECT_EQ(StalkerUrl::episode("vod-77", 2, 5, StalkerEpisodeStyle::tree, QStringLiteral("/media/5.mpg"),
                                  QStringLiteral("9"), QStringLiteral("31")),
              "oxlen-stalker://episode/vod-77/2/5?style=tree&cmd=%2Fmedia%2F5.mpg&season_id=9&episode_id=31");
    EXPECT_EQ(StalkerUrl::episode("12", 1, 3, StalkerEpisodeStyle::module),
              "oxlen-stalker://episode/12/1/3?style=module");
}

TEST(StalkerUrlTest, BuildAndParseRoundTrip) {
    // Holds non-ASCII letters, a space and the separators / ? & =, which would split the path or
    // start a query if they were not escaped.
    const QString id = QStringLiteral("ç h/ş?&=");
    const auto live = StalkerUrl::parse(StalkerUrl::live(id, QStringLiteral(" auto /ch/1 ")));
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->isLive());
    EXPECT_EQ(live->movieId, id);
    EXPECT_EQ(live->cmd, QStringLiteral("auto /ch/1"));
    // The extra space inside the command makes it unacceptable, yet the reference still parses and
    // merely lacks a command.
    EXPECT_FALSE(StalkerUrl::parse(StalkerUrl::live(id, QStringLiteral("auto /ch/1 2")))->cmd);

    const auto movie = StalkerUrl::parse(StalkerUrl::movie("42", std::nullopt, true));
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->isMovie());
    EXPECT_TRUE(movie->files);
    EXPECT_FALSE(movie->cmd);
    // Season 0 and an empty style are what a reference without episode data reports.
    EXPECT_EQ(movie->season, 0);
    EXPECT_FALSE(movie->style);
}

TEST(StalkerUrlTest, ParsingEpisodeReferences) {
    const auto ref =
        StalkerUrl::parse(QStringLiteral("oxlen-stalker://episode/vod-77/2/5?style=tree&season_id=9&episode_id=31"));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->kind, "episode");
    EXPECT_EQ(ref->movieId, "vod-77");
    // movieId keeps the vod- prefix, while vodId() returns the bare number to use as the portal's
    // id.
    EXPECT_EQ(ref->vodId(), "77");
    EXPECT_EQ(ref->season, 2);
    EXPECT_EQ(ref->episode, 5);
    EXPECT_EQ(ref->style, StalkerEpisodeStyle::tree);
    EXPECT_EQ(ref->seasonId, "9");
    EXPECT_EQ(ref->episodeId, "31");

    // Each string breaks a rule: the style is required and case-sensitive, season must be a
    // number, the segment count must fit the kind, and both kind and scheme must be known.
    for (const char* bad :
         {"oxlen-stalker://episode/vod-77/2/5?style=TREE", "oxlen-stalker://episode/vod-77/2/5",
          "oxlen-stalker://episode/vod-77/2/5/6?style=tree", "oxlen-stalker://episode/vod-77/x/5?style=tree",
          "oxlen-stalker://movie/1/2", "oxlen-stalker://live", "oxlen-stalker://series/1", "oxlen-xtream://movie/1",
          "http://movie/1", "not a url"}) {
        EXPECT_FALSE(StalkerUrl::parse(QString::fromLatin1(bad))) << bad;
    }
}

TEST(StalkerUrlTest, CapitalSchemeAndHostAndUnsafeCommandsInReferences) {
    // Scheme and kind match in capitals too, and parse() also tolerates surrounding blanks.
    EXPECT_TRUE(StalkerUrl::isStalkerUrl(u"OXLEN-STALKER://MOVIE/1"));
    const auto upper = StalkerUrl::parse(QStringLiteral("  OXLEN-STALKER://MOVIE/1?files=1 "));
    ASSERT_TRUE(upper);
    EXPECT_TRUE(upper->isMovie());
    EXPECT_TRUE(upper->files);
    // The scheme has to open the text; finding it further inside is not enough.
    EXPECT_FALSE(StalkerUrl::isStalkerUrl(u"http://oxlen-stalker://"));

    // A credential in the query does not stop the reference from parsing; it just has no command.
    const auto ref =
        StalkerUrl::parse(QStringLiteral("oxlen-stalker://live/9?cmd=http%3A%2F%2Flocalhost%2Fa%3Fmac%3D1"));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->movieId, "9");
    EXPECT_FALSE(ref->cmd);
}

TEST(StalkerUrlTest, ItemIds) {
    EXPECT_EQ(stalkerLiveId("5"), "stb-live-5");
    EXPECT_EQ(stalkerMovieId("5"), "stb-movie-5");
    EXPECT_EQ(stalkerSeriesId("5"), "stb-series-5");
    // The vod part keeps a series found among the vod entries apart from series 5 of the series
    // module, which would otherwise get the same id.
    EXPECT_EQ(stalkerVodSeriesId("5"), "stb-series-vod-5");
    EXPECT_EQ(stalkerEpisodeId("5", 2, 3), "stb-episode-5:2:3");
    EXPECT_EQ(stalkerVodEpisodeId("5", 2, 3), "stb-episode-vod-5:2:3");
    // The embedded form takes just an episode number and fixes the season at 1.
    EXPECT_EQ(stalkerEmbeddedEpisodeId("5", 3), "stb-episode-vod-5:1:3");
    // Movies count as vod ids although their prefix lacks the word; live ids do not.
    EXPECT_TRUE(isStalkerVodId(u"stb-movie-1"));
    EXPECT_TRUE(isStalkerVodId(u"stb-series-vod-1"));
    EXPECT_TRUE(isStalkerVodId(u"stb-episode-vod-1:1:2"));
    EXPECT_FALSE(isStalkerVodId(u"stb-live-1"));
    EXPECT_FALSE(isStalkerVodId(u"xtream-movie-1"));
}

TEST(StalkerUrlTest, CommandSafety) {
    // A JSON command is also accepted in Base64 form. This one has 39 bytes, which encode to 52
    // characters without needing padding.
    const QString base64Safe =
        QString::fromLatin1(QByteArray(R"({"type":"movie","id":12,"series":false})")
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString base64Unsafe = QString::fromLatin1(QByteArray(R"({"type":"movie","sn":"x"})").toBase64());
    // Among paths and addresses, the leading word is case-sensitive (ffmpeg passes, FFMPEG fails),
    // and local hosts pass where cdn.example.com fails. A hardware address with colons is refused,
    // but the same twelve digits without separators are an ordinary file name.
    const struct {
        // JSON commands must be flat objects with plain keys. Nested objects, trailing text,
        // escaped quotes and keys such as sn or host are refused; the value 1.2 passes while the
        // host-like cdn.example does not.
        QString cmd;
        bool safe;
    } cases[] = {
        {QStringLiteral("ffrt http://localhost/ch/1023_"), true},
        {QStringLiteral("ffmpeg /media/1234.mpg"), true},
        {QStringLiteral("FFMPEG /media/1234.mpg"), false},
        {QStringLiteral("/media/a b.mpg"), false},
        {QStringLiteral("/"), true},
        {QStringLiteral("auto https://127.0.0.1:8080/live/"), true},
        {QStringLiteral("ffrt http://cdn.example.com/ch/1"), false},
        {QStringLiteral("http://localhost/ch/1?token=abc"), false},
        {QStringLiteral("/media/00:1A:79:12:34:56.mpg"), false},
        {QStringLiteral("/media/001A79123456.mpg"), true},
        {QStringLiteral(R"({"type":"movie","id":12,"series":false})"), true},
        {QStringLiteral(R"({})"), true},
        {QStringLiteral(R"({"type":"movie","sn":"1"})"), false},
        {QStringLiteral(R"({"type":"movie","host":"10.0.0.1"})"), false},
        {QStringLiteral(R"({"type":"movie","v":"1.2"})"), true},
        {QStringLiteral(R"({"type":"cdn.example"})"), false},
        {QStringLiteral(R"({"type":{"a":1}})"), false},
        {QStringLiteral(R"({"a":1} x)"), false},
        {QStringLiteral(R"({"a":"b\"c"})"), false},
        {QStringLiteral(R"({"bad key":1})"), false},
        {QStringLiteral(R"({'mac': 1})"), false},
        {base64Safe, true},
        {base64Unsafe, false},
        {QStringLiteral("short+b64"), false},
        {QString(), false},
        {QStringLiteral("   "), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeStalkerCmd(c.cmd), c.safe) << c.cmd.toStdString();

    // One slash plus 511 letters is exactly the limit of 512. The padded call has 515 characters
    // and still passes, so trimming comes before measuring; one more letter makes 513 and fails.
    const QString path512 = u'/' + QString(511, u'a');
    EXPECT_TRUE(isSafeStalkerCmd(QStringLiteral("  ") + path512 + QStringLiteral(" ")));
    EXPECT_FALSE(isSafeStalkerCmd(path512 + u'a'));
}

TEST(StalkerUrlTest, CredentialMarkers) {
    EXPECT_TRUE(stalkerHasCredentialMarkers(u"x 00-1a-79-12-34-56"));
    EXPECT_TRUE(stalkerHasCredentialMarkers(u"a?b=1&Token=2"));
    // Separators are recognised in percent-encoded form, in either letter case and mixed with each
    // other.
    EXPECT_TRUE(stalkerHasCredentialMarkers(u"00%3a1A%3A79%3A12%3A34%3A56"));
    // The literal contains real backslashes before the quotes, so a key inside escaped JSON is
    // found too, even with a blank before the colon.
    EXPECT_TRUE(stalkerHasCredentialMarkers(u"{\\\"mac\\\" : 1}"));
    // A run of hex digits without separators is no marker, and the next line shows that a
    // parameter name must match as a whole.
    EXPECT_FALSE(stalkerHasCredentialMarkers(u"0001A79123456F"));
    EXPECT_FALSE(stalkerHasCredentialMarkers(u"a?mytoken=2"));
    EXPECT_FALSE(stalkerHasCredentialMarkers(u"\"mac\" = 1"));
}

TEST(StalkerUrlTest, ImageAddresses) {
    const QString origin = QStringLiteral("http://portal.example:8080");
    auto image = [](const char* value, const QUrl& endpoint = kDeepEndpoint) {
        return resolveStalkerImage(QString::fromUtf8(value), endpoint);
    };
    // A bare file name belongs in the portal's logo folder, whereas a rooted path starts at the
    // origin and skips /stalker_portal.
    EXPECT_EQ(image("logo.png"), origin + "/stalker_portal/misc/logos/320/logo.png");
    EXPECT_EQ(image("logo.png", kFlatEndpoint), "https://portal.example/misc/logos/320/logo.png");
    EXPECT_EQ(image("/img/a.jpg?mac=00:1A:79:12:34:56&w=320"), origin + "/img/a.jpg?w=320");
    // Once no parameter remains, the question mark goes as well, together with the empty parameter
    // and the fragment.
    EXPECT_EQ(image("/img/a.jpg?Stb_Mac=1&&token=x#frag"), origin + "/img/a.jpg");
    // An address without a scheme takes that of the endpoint.
    EXPECT_EQ(image("//cdn.example/p.jpg", kFlatEndpoint), "https://cdn.example/p.jpg");
    EXPECT_EQ(image("HTTPS://cdn.example/p.jpg"), "https://cdn.example/p.jpg");
    EXPECT_EQ(image("ftp://cdn.example/p.jpg"), "");
    EXPECT_EQ(image("data:image/png;base64,AAAA"), "");
    // Login data in the address, or a hardware address in its path, discards the image entirely
    // instead of being cut out.
    EXPECT_EQ(image("http://user:pw@cdn.example/p.jpg"), "");
    EXPECT_EQ(image("http://cdn.example/00-1A-79-12-34-56.jpg"), "");
    for (const char* empty : {"", " ", "0", "NULL", "null"}) EXPECT_EQ(image(empty), "") << empty;
    EXPECT_EQ(resolveStalkerImage(std::nullopt, kDeepEndpoint), "");
}

TEST(StalkerUrlTest, OriginDirectoryAndStreams) {
    EXPECT_EQ(stalkerPortalDirectory(kDeepEndpoint), "http://portal.example:8080/stalker_portal/");
    EXPECT_EQ(stalkerPortalDirectory(kFlatEndpoint), "https://portal.example/");
    // The server segment is matched in any letter case, and port 80 vanishes because it is the
    // default for http.
    EXPECT_EQ(stalkerPortalDirectory(QUrl("http://h:80/a/SERVER/load.php")), "http://h/a/");
    EXPECT_EQ(stalkerOrigin(QUrl("https://h:8443/x")), "https://h:8443");

    EXPECT_EQ(stripStalkerSolution(QStringLiteral(" ffrt  http://h/a ")), "http://h/a");
    // Text before a blank is removed only when it is a solution word, so this address keeps its
    // blank.
    EXPECT_EQ(stripStalkerSolution(QStringLiteral("http://host/a b")), "http://host/a b");
    EXPECT_EQ(stripStalkerSolution(QStringLiteral("http://h/a")), "http://h/a");

    EXPECT_EQ(absoluteStalkerStream(QStringLiteral("auto /media/1.mpg"), kDeepEndpoint),
              QStringLiteral("http://portal.example:8080/media/1.mpg"));
    // A lone query keeps the endpoint's full path, as in ordinary relative URL resolution.
    EXPECT_EQ(absoluteStalkerStream(QStringLiteral("?play=1"), kDeepEndpoint),
              QStringLiteral("http://portal.example:8080/stalker_portal/server/load.php?play=1"));
    EXPECT_EQ(absoluteStalkerStream(QStringLiteral("rtmp://host/live"), kDeepEndpoint),
              QStringLiteral("rtmp://host/live"));
    // Unlike a bare image name, a bare relative stream path has no agreed folder and yields
    // nothing.
    EXPECT_EQ(absoluteStalkerStream(QStringLiteral("media/1.mpg"), kDeepEndpoint), std::nullopt);
    EXPECT_EQ(absoluteStalkerStream(QStringLiteral("ffrt "), kDeepEndpoint), std::nullopt);

    EXPECT_TRUE(isDirectStalkerStream(QStringLiteral("http://cdn.example/a")));
    EXPECT_FALSE(isDirectStalkerStream(QStringLiteral("http://LOCALHOST/a")));
    EXPECT_FALSE(isDirectStalkerStream(QStringLiteral("https://127.0.0.1/a")));
    // Direct means http or https on a non-local host; rtmp fails here even though
    // absoluteStalkerStream() passes it through.
    EXPECT_FALSE(isDirectStalkerStream(QStringLiteral("rtmp://cdn.example/a")));
    EXPECT_FALSE(isDirectStalkerStream(QStringLiteral("/a")));
}

}  // namespace
