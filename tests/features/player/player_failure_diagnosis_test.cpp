// The failure card's diagnosis on the player's page: real libmpv fails on a loopback stream, the
// real controller diagnoses it (the stream probe, the fake Xtream server's account), the
// connectivity check is held where a case needs the "Checking why…" state to last.
#include "player_fixture.h"

#include "core/services/app/downloads_facade.h"
#include "features/player/playback_diagnosis_message.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"

namespace oxlen::player_test {
namespace {

// An invalid QDateTime is stored as it comes. The table uses this to check that such a date gives
// the same dateless wording as a diagnosis whose expiry was never set.
PlaybackDiagnosis expiredOn(const QDateTime& when) {
    PlaybackDiagnosis d{PlaybackIssue::expired};
    d.expiry = when;
    return d;
}
PlaybackDiagnosis screens(int n) {
    PlaybackDiagnosis d{PlaybackIssue::connectionLimit};
    d.screenLimit = n;
    return d;
}

TEST(PlaybackDiagnosisTexts, DatesCountsAndTheCategoryInThreeLanguages) {
    // Noon UTC is still June 5 in zones from UTC-12 to just short of UTC+12, so a text formatted
    // in local time names the same day there.
    const QDateTime june5 = QDateTime::fromSecsSinceEpoch(1780660800);  // 2026-06-05 12:00 UTC
    // The rows below hold references to these three objects, so they must be declared before the
    // table and outlive it.
    const AppTexts en(AppLanguage::en), tr(AppLanguage::tr), de(AppLanguage::de);
    using C = PlaybackErrorCategory;
    // The category matters for the unknown rows, where it picks the message: unavailable gives
    // playbackErrorUnavailable. A named issue wins over it: streamRejected with the generic
    // category still expects the auth text.
    const struct {
        PlaybackDiagnosis diagnosis;
        C category;
        const AppTexts& texts;
        QString expected;
    } cases[] = {
        {expiredOn(june5), C::generic, en,
         "Your subscription with your provider expired on June 5, 2026. Renew it with your provider to keep "
         "watching."},
        {expiredOn(june5), C::generic, tr,
         "Sağlayıcındaki aboneliğinin süresi 5 Haziran 2026 tarihinde dolmuş. İzlemeye devam etmek için "
         "aboneliğini sağlayıcından yenile."},
        {expiredOn(june5), C::generic, de,
         "Dein Abo bei deinem Anbieter ist am 5. Juni 2026 abgelaufen. Verlängere es bei deinem Anbieter, um "
         "weiterzuschauen."},
        {PlaybackDiagnosis{PlaybackIssue::expired}, C::generic, en,
         "Your subscription with your provider has expired. Renew it with your provider to keep watching."},
        {expiredOn(QDateTime()), C::generic, de,
         "Dein Abo bei deinem Anbieter ist abgelaufen. Verlängere es bei deinem Anbieter, um weiterzuschauen."},
        {screens(1), C::generic, en,
         "Your account's screen limit is reached (1 screen). If it's playing on another device, stop it there and "
         "try again."},
        {screens(3), C::generic, en,
         "Your account's screen limit is reached (3 screens). If it's playing on another device, stop it there and "
         "try again."},
        {screens(1), C::generic, tr,
         "Hesabının aynı anda izleme sınırı dolu (1 ekran). Başka bir cihazda izleniyorsa onu kapatıp tekrar dene."},
        {screens(2), C::generic, tr,
         "Hesabının aynı anda izleme sınırı dolu (2 ekran). Başka bir cihazda izleniyorsa onu kapatıp tekrar dene."},
        {screens(1), C::generic, de,
         "Das Bildschirmlimit deines Kontos ist erreicht (1 Bildschirm). Läuft es auf einem anderen Gerät, beende "
         "es dort und versuche es erneut."},
        {screens(5), C::generic, de,
         "Das Bildschirmlimit deines Kontos ist erreicht (5 Bildschirme). Läuft es auf einem anderen Gerät, beende "
         "es dort und versuche es erneut."},
        {PlaybackDiagnosis{PlaybackIssue::serverDown}, C::network, tr,
         "Sağlayıcının sunucusu şu anda yanıt vermiyor. Sorun Oxlen'da değil, sağlayıcıda; biraz sonra tekrar "
         "dene."},
        {PlaybackDiagnosis{PlaybackIssue::streamRejected}, C::generic, en, en.localizations().playbackErrorAuth()},
        {PlaybackDiagnosis{PlaybackIssue::unsupported}, C::generic, de, de.localizations().playbackErrorUnsupported()},
        // Unknown keeps the failure's own message.
        {PlaybackDiagnosis{PlaybackIssue::unknown}, C::unavailable, en, en.localizations().playbackErrorUnavailable()},
        {PlaybackDiagnosis{PlaybackIssue::unknown}, C::generic, tr, tr.localizations().playbackErrorGeneric()},
    };
    for (const auto& c : cases) {
        // Names the diagnosis and the locale of the failing row, since all rows share the one
        // expectation below.
        SCOPED_TRACE(c.diagnosis.toString().toStdString() + " " + c.texts.localizations().localeName().toStdString());
        EXPECT_EQ(playbackDiagnosisMessage(c.diagnosis, c.category, c.texts.localizations()), c.expected);
    }
}

// Reads the card at two levels: cardText is what the session holds, shownText is what the page's
// item really displays. A test that checks both also catches a binding that does not follow the
// session.
class PlayerDiagnosisFixture : public PlayerFixture {
protected:
    // Empty while there is no session, so the conditions built on it can be polled before playItem
    // has made one.
    QString cardText() const { return session() ? session()->cardText() : QString(); }
    // Needs the card's text item to exist in the open window, so call it only once the card is
    // known to be shown.
    QString shownText() const { return item(QStringLiteral("player-error-text"))->property("text").toString(); }
    // Compares with the text of the language set at this moment, so a test must choose its
    // language before it starts playing.
    bool diagnosing() const {
        return session() && session()->cardShown() && cardText() == texts.localizations().playerDiagnosing();
    }
    // A card that is still retrying does not count, even if its text is already a cause: that text
    // may belong to the attempt before.
    bool diagnosed() const {
        return session() && session()->cardShown() && !session()->retrying() &&
               cardText() != texts.localizations().playerDiagnosing();
    }
    // The card first says it is checking; once the connection check is answered it says why.
    void expectDiagnosis(const QString& expected, const QString& screenshot) {
        // The long limit covers a real failure: libmpv has to give up on the stream before any
        // card appears. An ASSERT that fails in here leaves only this helper, and the calling test
        // goes on to close its player.
        ASSERT_TRUE(test::waitUntil([&] { return diagnosing(); }, 30s));
        // With one check held the diagnosis cannot finish, so the checking text stays while frames
        // are drawn and the item is read.
        ASSERT_TRUE(test::waitUntil([&] { return connectivity.heldChecks() == 1; }));
        ASSERT_TRUE(window->waitForFrames(2));
        EXPECT_EQ(shownText(), texts.localizations().playerDiagnosing());
        connectivity.answerHeld();
        ASSERT_TRUE(test::waitUntil([&] { return diagnosed(); }, 30s));
        EXPECT_EQ(cardText(), expected);
        ASSERT_TRUE(window->waitForFrames(2));
        EXPECT_EQ(shownText(), expected);
        window->screenshot(screenshot);
    }
};

TEST_F(PlayerDiagnosisFixture, PlaybackDiagnosisAMissingStreamIsNamedOnTheCardInTheUsersLanguage) {
    // SetUp serves only /movie/film.mp4. The playlist entry therefore names a path the server has
    // no route for, and the stream is missing from the start.
    const MediaItemPtr film = addFilm(QStringLiteral("/movie/removed.mp4"));
    ASSERT_TRUE(film);
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(texts.setLanguage(QString::fromLatin1(language)));
        // Set before playItem, so that the check cannot be answered before the checking text has
        // been seen.
        connectivity.holdChecks = true;
        showLayer();
        // The future ends with the player's page, so it is kept and awaited only after
        // closeCurrent.
        QFuture<void> played = pages->playItem(film);
        expectDiagnosis(texts.localizations().playbackIssueNotFound(),
                        QStringLiteral("player-diagnosis-notfound-") + QString::fromLatin1(language));
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played, 10s));
        // Assigning a new window in showLayer would build it before the old one is destroyed; the
        // reset makes sure only one exists at a time.
        window.reset();
    }
}

TEST_F(PlayerDiagnosisFixture, PlaybackDiagnosisTheScreenLimitOfAnXtreamAccount) {
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
    const SharedMediaList& movies = controller->library().movies();
    ASSERT_TRUE(movies && !movies->empty());
    const MediaItemPtr film = movies->front();
    // The stream is not there, and the account plays on another screen.
    panel.setBody("", R"({"user_info":{"username":"user","password":"pass","auth":1,"status":"Active",)"
                      R"("exp_date":"4102444800","active_cons":"1","max_connections":"1"},"server_info":{}})");
    for (const char* language : {"en", "tr"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(texts.setLanguage(QString::fromLatin1(language)));
        connectivity.holdChecks = true;
        showLayer();
        // The count runs on from one language to the next, so each round compares with its own
        // starting value.
        const int checks = panel.requestCount("");
        QFuture<void> played = pages->playItem(film);
        // The account is active and expires only in 2100, which rules out expiry. One active
        // connection of one allowed fills it, so the message carries the limit 1.
        expectDiagnosis(texts.localizations().playbackIssueConnectionLimit(1),
                        QStringLiteral("player-diagnosis-limit-") + QString::fromLatin1(language));
        EXPECT_EQ(panel.requestCount(""), checks + 1) << "one account check";
        pages->closeCurrent();
        ASSERT_TRUE(test::waitFor(played, 10s));
        window.reset();
    }
}

TEST_F(PlayerDiagnosisFixture, PlaybackDiagnosisTheLateResultOfAnAbandonedCardIsDropped) {
    const MediaItemPtr film = addFilm(QStringLiteral("/movie/later.mp4"));
    ASSERT_TRUE(film);
    showLayer();
    connectivity.holdChecks = true;
    QFuture<void> played = pages->playItem(film);
    // The first diagnosis must be parked on its held check before the retry, or there would be no
    // late result to drop.
    ASSERT_TRUE(test::waitUntil([&] { return diagnosing() && connectivity.heldChecks() == 1; }, 30s));

    // "Try again" fails once more: its own diagnosis runs at once and names the cause.
    connectivity.holdChecks = false;
    session()->retry();
    ASSERT_TRUE(test::waitUntil([&] { return diagnosed(); }, 30s));
    EXPECT_EQ(cardText(), english().playbackIssueNotFound());
    // The first card's diagnosis ends now, and would say offline: it is not shown.
    connectivity.current = {ConnectionKind::none};
    connectivity.answerHeld();
    // No condition can be awaited for something that must not happen, so the event loop runs for a
    // fixed while to give the late result its chance.
    test::spin(300ms);
    EXPECT_EQ(cardText(), english().playbackIssueNotFound());

    // Abandoned by a "Try again" that plays: nothing is shown, not even after the time limit.
    connectivity.current = {ConnectionKind::wifi};
    connectivity.holdChecks = true;
    session()->retry();
    ASSERT_TRUE(test::waitUntil([&] { return diagnosing(); }, 30s));
    // The route is added only after the stream has failed again, so the next retry of the same
    // address finds the clip and plays.
    serveClip("/movie/later.mp4");
    session()->retry();
    ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    connectivity.answerHeld();
    // Moves the manual timers, without real waiting, so that a timer left behind by the abandoned
    // diagnosis would fire now.
    timers.advance(8s);
    test::spin(300ms);
    EXPECT_FALSE(session()->cardShown());
    // The session is still there, as the line above uses it, so the empty text is its own and not
    // the fallback for a missing session.
    EXPECT_EQ(cardText(), QString());
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

TEST_F(PlayerDiagnosisFixture, PlaybackDiagnosisADownloadedFileThatFailsGetsTheCategoryMessageAtOnce) {
    const MediaItemPtr film = addFilm();
    ASSERT_TRUE(film);
    QFuture<void> fetched = controller->downloads().downloadItem(film);
    ASSERT_TRUE(test::waitUntil([&] { return controller->downloads().isDownloaded(*film); }, 30s));
    const std::optional<DownloadRecord> record = controller->playback().playableDownloadFor(*film, std::nullopt);
    ASSERT_TRUE(record);
    // The file is there but is no video any more.
    QFile broken(record->filePath());
    // The file keeps its path, so the download record still leads to it, but the content becomes
    // 4096 equal bytes that hold no stream.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray(4096, '\x5a'));
    broken.close();
    // Both counts are taken after the download, which itself fetched this path; only requests made
    // by playing can change them from here on.
    const int streamRequests = server.requestCount("/movie/film.mp4");
    const int checks = connectivity.checks;

    showLayer();
    QFuture<void> played = pages->playItem(film);
    // Waits for the card alone and not for a settled text, so that a checking text shown first
    // would be caught below.
    ASSERT_TRUE(test::waitUntil([&] { return session()->cardShown(); }, 30s));
    const QString first = cardText();
    EXPECT_NE(first, english().playerDiagnosing());
    // Either message passes: the test does not fix how the engine's failure on these bytes is
    // classed, only that the card shows a category message.
    EXPECT_TRUE(first == english().playbackErrorGeneric() || first == english().playbackErrorUnsupported())
        << first.toStdString();
    timers.advance(8s);
    test::spin(300ms);
    EXPECT_EQ(cardText(), first);
    EXPECT_EQ(connectivity.checks, checks) << "no diagnosis ran";
    EXPECT_EQ(server.requestCount("/movie/film.mp4"), streamRequests) << "nothing was probed";
    pages->closeCurrent();
    ASSERT_TRUE(test::waitFor(played, 10s));
}

}  // namespace
}  // namespace oxlen::player_test
