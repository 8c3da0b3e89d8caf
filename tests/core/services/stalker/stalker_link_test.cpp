/*
 * Checks how an internal playback reference becomes an address a player can open. The reference's
 * kind decides where the command comes from: the session's stored commands, the reference itself,
 * a new listing or a path built from the id. A command that already holds a usable address is
 * returned directly; others go to the portal's create_link, and the address is picked from its
 * reply. The tests plant session state or script listings, resolve a reference, and then look at
 * the latest create_link request or the error.
 */
#include "core/services/stalker/stalker_link.h"
#include "core/services/stalker/stalker_service.h"
#include "stalker_fixture.h"
#include "support/qstring_printer.h"

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::FakeStalkerPortal;

namespace {

class StalkerLinkTest : public test::StalkerServiceFixture {
protected:
    // Logs in ahead of the tests and then clears the record, so request counts cover just what a
    // test itself causes.
    StalkerLinkTest() {
        session = service->sessionFor(QStringLiteral("p1"), account());
        EXPECT_TRUE(test::value(session->client()->connect(StalkerCancelScope())));
        portal.clearRecord();
    }
    // Lets go of the test's own share of the session before the service is destroyed.
    ~StalkerLinkTest() override {
        session.reset();
        service.reset();
    }

    QFuture<QString> resolve(const QString& reference) {
        return service->resolve(account(), QStringLiteral("p1"), reference);
    }
    // Keeps create_link requests alone, in order of arrival, so back() is the latest one even when
    // listings were loaded in between.
    std::vector<FakeStalkerPortal::Seen> links() const {
        std::vector<FakeStalkerPortal::Seen> out;
        for (const auto& seen : portal.requests())
            if (seen.action == "create_link") out.push_back(seen);
        return out;
    }
    QString origin() const { return portal.portal(); }

    // The same session that resolve() uses, as both go by the key p1. Tests write to its maps
    // directly instead of loading lists first.
    std::shared_ptr<StalkerSession> session;
};

// In a list, the last entry that is not an advert decides. If that entry carries an error the pick
// fails, even when an earlier one has a good address. An advert is marked by is_advert as true, 1
// or "1", or by media_type, where case and outer spaces do not matter.
TEST(StalkerPickLinkTest, AdvertsAreSkippedAndTheLastEntryCounts) {
    const QUrl endpoint(QStringLiteral("http://portal.example/stalker_portal/server/load.php"));
    const struct {
        const char* js;
        // No address means that the pick has to throw.
        std::optional<const char*> address;
    } cases[] = {
        {R"({"cmd":"ffrt http://cdn.example/a.ts?t=1"})", "http://cdn.example/a.ts?t=1"},
        {R"({"cmd":"auto /media/x.mpg"})", "http://portal.example/media/x.mpg"},
        {R"([{"cmd":"http://cdn.example/real"},{"cmd":"http://ads.example/ad","is_advert":true}])",
         "http://cdn.example/real"},
        {R"([{"cmd":"http://cdn.example/real"},{"cmd":"http://ads.example/ad","media_type":" ADVERT "}])",
         "http://cdn.example/real"},
        {R"([{"cmd":"http://cdn.example/real"},"x",{"cmd":"http://ads.example/ad","is_advert":"1"}])",
         "http://cdn.example/real"},
        {R"([{"cmd":"http://cdn.example/first"},{"cmd":"http://cdn.example/last","error":"nothing_to_play"}])",
         std::nullopt},
        {R"([{"cmd":"http://ads.example/ad","is_advert":1}])", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"cmd":" "})", std::nullopt},
        {R"({"cmd":"media/x.mpg"})", std::nullopt},
        {R"({"cmd":"http://cdn.example/a","error":"limit"})", std::nullopt},
        {R"("http://cdn.example/a")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto js = StalkerJson::parse(QByteArray(c.js));
        ASSERT_TRUE(js) << c.js;
        try {
            const QString address = pickStalkerLink(*js, endpoint);
            ASSERT_TRUE(c.address) << c.js << " gave " << address.toStdString();
            EXPECT_EQ(address, QString::fromLatin1(*c.address)) << c.js;
        } catch (const SourceError& e) {
            EXPECT_FALSE(c.address) << c.js;
            EXPECT_EQ(e, SourceError::streamCannotOpen()) << c.js;
            EXPECT_EQ(e.code(), "sourceUnavailable");
            // A failed pick counts as worth trying again, because the portal may answer the next
            // create_link differently.
            EXPECT_TRUE(e.retryable());
        }
    }
}

// The flag on a live link says whether create_link is needed. Channel 10 has it off, so its
// address is returned without the leading player word and no request is made. Channel 11 has it on
// and is sent to the portal.
TEST_F(StalkerLinkTest, LiveChannels) {
    session->liveLinks.insert("10", StalkerLiveLink{"ffrt http://cdn.example/live/10.ts", false});
    session->liveLinks.insert("11", StalkerLiveLink{"ffrt http://localhost/ch/11", true});
    EXPECT_EQ(test::value(resolve(QStringLiteral("oxlen-stalker://live/10"))),
              QStringLiteral("http://cdn.example/live/10.ts"));
    EXPECT_TRUE(links().empty());

    const auto address = test::value(resolve(QStringLiteral("oxlen-stalker://live/11")));
    ASSERT_TRUE(address);
    // The token shows that the address comes from the create_link reply and not from the planted
    // command.
    EXPECT_TRUE(address->startsWith(QStringLiteral("http://localhost/ch/11?play_token=pt-"))) << *address;
    ASSERT_EQ(links().size(), 1u);
    const auto seen = links().front();
    // The whole request target is compared, so the order of the parameters, the encoding of the
    // command and the empty series value are fixed too.
    EXPECT_EQ(seen.target,
              portal.endpointPath() +
                  "?type=itv&action=create_link&cmd=ffrt+http%3A%2F%2Flocalhost%2Fch%2F11&series=&"
                  "forced_storage=undefined&disable_ad=1&download=0&force_ch_link_check=0&JsHttpRequest=1-xml");

    // A channel the session does not know plays from its reference's command.
    ASSERT_TRUE(test::value(resolve(StalkerUrl::live("12", QStringLiteral("ffrt http://localhost/ch/12")))));
    EXPECT_EQ(links().back().param("cmd"), "ffrt http://localhost/ch/12");
    // The command in the reference was enough, so the channel list was not loaded to look for
    // channel 12.
    EXPECT_EQ(portal.count("get_all_channels"), 0);

    // Another scheme, or a kind that cannot be played such as a series, fails in the same way as a
    // stream that will not open.
    EXPECT_EQ(test::sourceErrorOf(resolve(QStringLiteral("oxlen-xtream://live/1"))), SourceError::streamCannotOpen());
    EXPECT_EQ(test::sourceErrorOf(resolve(QStringLiteral("oxlen-stalker://series/1"))),
              SourceError::streamCannotOpen());
}

// The reload is held so that all three plays are waiting on it at once. They must join the one
// already running; separate reloads would fetch the full channel list three times.
TEST_F(StalkerLinkTest, ThreePlaysOfAnUnknownChannelShareOneReload) {
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels", R"([{"id":"20","tv_genre_id":"1","cmd":"ffrt http://localhost/ch/20"}])");
    portal.hold("get_all_channels");
    QList<QFuture<QString>> plays;
    for (int i = 0; i < 3; ++i) plays.append(resolve(QStringLiteral("oxlen-stalker://live/20")));
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    // Gives a second reload time to show up before the count is checked again.
    test::spin(50ms);
    EXPECT_EQ(portal.heldCount(), 1);
    portal.stopHolding();
    for (auto& play : plays) ASSERT_TRUE(test::value(play));
    EXPECT_EQ(portal.count("get_all_channels"), 1);
    EXPECT_EQ(links().size(), 3u);
    // The flag records that a reload has succeeded, which is what makes later unknown channels
    // fail without another one. The slot for the running reload is empty again.
    EXPECT_TRUE(session->liveRefetched);
    EXPECT_FALSE(session->liveRefetch);

    // After one good re-load a missing channel fails at once.
    EXPECT_EQ(test::sourceErrorOf(resolve(QStringLiteral("oxlen-stalker://live/99"))), SourceError::streamCannotOpen());
    EXPECT_EQ(portal.count("get_all_channels"), 1);
}

// A failed reload passes its own error to the play and leaves the flag unset. The next play
// therefore loads the list again, which makes two channel requests in total, and succeeds.
TEST_F(StalkerLinkTest, AFailedReloadIsTheFailureOfThePlayAndIsTriedAgain) {
    portal.failNext("get_genres", 1, 404);
    portal.failNext("get_all_channels", 1, 404);
    EXPECT_EQ(test::sourceErrorOf(resolve(QStringLiteral("oxlen-stalker://live/20"))), SourceError::httpStatus(404));
    EXPECT_FALSE(session->liveRefetched);
    portal.setData("itv", "get_all_channels", R"([{"id":"20","cmd":"ffrt http://localhost/ch/20"}])");
    ASSERT_TRUE(test::value(resolve(QStringLiteral("oxlen-stalker://live/20"))));
    EXPECT_EQ(portal.count("get_all_channels"), 2);
}

// A movie's command comes from the session, else from the reference, else it is built from the id,
// as in /media/42.mpg.
TEST_F(StalkerLinkTest, Movies) {
    // Nothing known: the portal's own media path.
    ASSERT_TRUE(test::value(resolve(QStringLiteral("oxlen-stalker://movie/42"))));
    EXPECT_EQ(links().back().param("cmd"), "/media/42.mpg");
    EXPECT_EQ(links().back().type, "vod");
    EXPECT_EQ(links().back().param("forced_storage"), "");
    // This parameter belongs to live channels and must be absent for movies, not just empty.
    EXPECT_FALSE(links().back().query.count("force_ch_link_check"));

    // The address is on another host and can be opened as it is, so no link is asked for. Movie 44
    // points at localhost, which has no meaning outside the portal, and needs create_link.
    session->movieCmds.insert("43", "ffmpeg http://cdn.example/m/43.mkv");
    EXPECT_EQ(test::value(resolve(QStringLiteral("oxlen-stalker://movie/43"))),
              QStringLiteral("http://cdn.example/m/43.mkv"));
    session->movieCmds.insert("44", "ffmpeg http://localhost/m/44.mkv");
    ASSERT_TRUE(test::value(resolve(QStringLiteral("oxlen-stalker://movie/44"))));
    EXPECT_EQ(links().back().param("cmd"), "ffmpeg http://localhost/m/44.mkv");
    ASSERT_TRUE(test::value(resolve(StalkerUrl::movie("45", QStringLiteral("/media/45b.mpg"), false))));
    EXPECT_EQ(links().back().param("cmd"), "/media/45b.mpg");
    // Movies 42, 44 and 45 asked for a link; 43 did not.
    EXPECT_EQ(links().size(), 3u);

    // With files: the first file of the movie.
    portal.setPagedList("vod", "get_ordered_list", {{R"({"name":"none"})", R"({"id":"7","cmd":"x"})"}, 10}, "movie_id",
                        "46");
    ASSERT_TRUE(test::value(resolve(QStringLiteral("oxlen-stalker://movie/46?files=1"))));
    EXPECT_EQ(links().back().param("cmd"), "/media/file_7.mpg");
    // The file listing comes just before the create_link request, hence the last but one.
    const auto files = portal.requests()[portal.requests().size() - 2];
    EXPECT_EQ(files.action, "get_ordered_list");
    EXPECT_EQ(files.param("season_id"), "0");
    EXPECT_EQ(files.param("episode_id"), "0");
    EXPECT_EQ(files.param("p"), "1");

    // A create_link reply without an address.
    portal.setData("vod", "create_link", R"({"cmd":"","error":"nothing_to_play"})");
    EXPECT_EQ(test::sourceErrorOf(resolve(QStringLiteral("oxlen-stalker://movie/42"))),
              SourceError::streamCannotOpen());
    // One whose command is a path on the portal.
    portal.setData("vod", "create_link", R"({"cmd":"ffrt /media/x.mpg?t=1"})");
    // The reply's path is completed with the portal's origin, and its query is kept.
    EXPECT_EQ(test::value(resolve(QStringLiteral("oxlen-stalker://movie/42"))), origin() + "/media/x.mpg?t=1");
}

// The three styles find their command differently, and the series parameter follows from that.
// Module and embedded episodes share one command, so the episode number has to go along; a tree
// episode has its own file and sends it empty.
TEST_F(StalkerLinkTest, Episodes) {
    // Module style: the season's command, loaded again when the session lacks it.
    portal.setPagedList("series", "get_ordered_list", {{R"({"id":"77:2","cmd":"/media/s2.mpg","series":[1,2]})"}, 10},
                        "movie_id", "77");
    // The season's command is missing, so the season list is loaded and the command stored.
    // Episode 5 is passed on although the listing names just 1 and 2: the number is not checked
    // against it.
    ASSERT_TRUE(test::value(resolve(StalkerUrl::episode("77", 2, 5, StalkerEpisodeStyle::module))));
    EXPECT_EQ(links().back().param("cmd"), "/media/s2.mpg");
    EXPECT_EQ(links().back().param("series"), "5");
    EXPECT_EQ(session->seasonCmds.value("77:2"), "/media/s2.mpg");
    EXPECT_EQ(portal.count("get_ordered_list"), 1);
    ASSERT_TRUE(test::value(resolve(StalkerUrl::episode("77", 2, 1, StalkerEpisodeStyle::module))));
    // The second episode of this season uses the stored command, so the count stays at one.
    EXPECT_EQ(portal.count("get_ordered_list"), 1);
    // Season 3 is not in the listing either, so the play fails instead of sending an empty
    // command.
    EXPECT_EQ(test::sourceErrorOf(resolve(StalkerUrl::episode("77", 3, 1, StalkerEpisodeStyle::module))),
              SourceError::streamCannotOpen());

    // Tree style: the episode's first file; without ids nothing is asked.
    portal.clearRecord();
    // The episode id is missing. Without it the file cannot be looked up, so the play fails before
    // any request.
    EXPECT_EQ(test::sourceErrorOf(resolve(
                  StalkerUrl::episode("vod-42", 1, 2, StalkerEpisodeStyle::tree, std::nullopt, QStringLiteral("s1")))),
              SourceError::streamCannotOpen());
    EXPECT_EQ(portal.dataRequests(), 0);
    portal.setPagedList("vod", "get_ordered_list", {{R"({"id":"f1","cmd":"/media/file_99.mpg"})"}, 10}, "episode_id",
                        "e4");
    ASSERT_TRUE(test::value(resolve(StalkerUrl::episode("vod-42", 1, 2, StalkerEpisodeStyle::tree, std::nullopt,
                                                        QStringLiteral("s1"), QStringLiteral("e4")))));
    EXPECT_EQ(links().back().param("cmd"), "/media/file_99.mpg");
    EXPECT_EQ(links().back().param("series"), "");
    // The vod- prefix marks the style of series inside the application; the portal is asked for
    // the bare id.
    EXPECT_EQ(portal.requests().front().param("movie_id"), "42");
    EXPECT_EQ(portal.requests().front().param("season_id"), "s1");

    // Embedded style: the series entry's command, else the reference's, else the media path.
    session->seriesHints.insert("stb-series-vod-50", StalkerVodSeriesHint{false, {1, 2}, "/media/50.mpg"});
    ASSERT_TRUE(test::value(resolve(StalkerUrl::episode("vod-50", 1, 2, StalkerEpisodeStyle::embedded))));
    EXPECT_EQ(links().back().param("cmd"), "/media/50.mpg");
    EXPECT_EQ(links().back().param("series"), "2");
    ASSERT_TRUE(test::value(
        resolve(StalkerUrl::episode("vod-51", 1, 3, StalkerEpisodeStyle::embedded, QStringLiteral("/media/51x.mpg")))));
    EXPECT_EQ(links().back().param("cmd"), "/media/51x.mpg");
    ASSERT_TRUE(test::value(resolve(StalkerUrl::episode("vod-52", 1, 3, StalkerEpisodeStyle::embedded))));
    EXPECT_EQ(links().back().param("cmd"), "/media/52.mpg");
}

// The service and the test both give up the session, so the next play needs a new login. The
// account is then refused, and the play reports that login error rather than a general stream
// failure. No link is requested.
TEST_F(StalkerLinkTest, ResolvingLogsInFirstAndPassesLoginErrors) {
    service->dropSession(QStringLiteral("p1"));
    session.reset();
    portal.setMac("00:1A:79:00:00:01");
    EXPECT_EQ(test::sourceErrorOf(resolve(QStringLiteral("oxlen-stalker://movie/42"))), SourceError::stbMacRejected());
    EXPECT_TRUE(links().empty());
}

}  // namespace
