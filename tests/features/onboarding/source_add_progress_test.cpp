// A running add as the form shows it: the stage, the megabytes and the percent, the error card
// with its technical details and "Try again", cancelling (nothing of the source is left behind and
// a late failure shows nothing), the playlist file read on a worker with its size limit, and the
// warnings after an add.
#include "welcome_state_fixture.h"

#include "support/fake_http_server.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"

#include <QFile>

namespace oxlen::onboarding {
namespace {

using SourceAddProgress = WelcomeStateFixture;
using test::FakeHttpServer;

QByteArray playlist(int entries) {
    QByteArray body = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        body += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(i) + "\nhttp://127.0.0.1:9/live/" +
                QByteArray::number(i) + ".ts\n";
    return body;
}

TEST_F(SourceAddProgress, ADownloadShowsItsStageAndPercentAndCancelLeavesNoSourceSecretOrCatalogFile) {
    FakeHttpServer server;
    const QByteArray body = playlist(60000);
    ASSERT_GT(body.size(), 3 * 1024 * 1024);
    // Half the body, then the server holds the connection: the add stays in its download.
    FakeHttpServer::Route slow;
    slow.body = body;
    slow.stallAfter = std::size_t(body.size() / 2);
    server.route("/slow.m3u", slow);
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.setPlaylistUrl(server.url(QStringLiteral("/slow.m3u")).toString());
    state.submit();
    // With a length the fraction is known: the percent beside the stage.
    ASSERT_TRUE(test::waitUntil([&] { return state.progressPercent().endsWith(u'%'); }));
    EXPECT_EQ(state.stageText(), QStringLiteral("Downloading your list"));
    EXPECT_TRUE(state.busy());
    EXPECT_TRUE(state.adding());
    EXPECT_TRUE(state.canCancelOwnAdd());

    ASSERT_TRUE(state.cancelOwnAdd());
    EXPECT_FALSE(state.adding());
    server.stop();
    ASSERT_TRUE(settles());
    // The failure of the cancelled download reaches nobody.
    EXPECT_EQ(state.errorText(), QString());
    EXPECT_EQ(closed(), 0);
    EXPECT_TRUE(sources().profiles().isEmpty());
    EXPECT_FALSE(sources().session().profile());
    EXPECT_TRUE(keyring.values.isEmpty()) << keyring.values.keys().join(',').toStdString();
    EXPECT_TRUE(supportFiles().filter(QStringLiteral("catalog")).isEmpty()) << supportFiles().join(',').toStdString();
}

TEST_F(SourceAddProgress, ADownloadWithoutALengthShowsTheMegabytesThatArrivedAndNoPercent) {
    FakeHttpServer server;
    const QByteArray body = playlist(100000);
    FakeHttpServer::Route slow;
    slow.body = body;
    slow.chunkedTransfer = true;
    slow.stallAfter = std::size_t(body.size() / 2);
    server.route("/slow.m3u", slow);
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.setPlaylistUrl(server.url(QStringLiteral("/slow.m3u")).toString());
    state.submit();
    // Tenths of a MiB, cut: the half that arrived.
    const qint64 half = body.size() / 2;
    const QString megabytes = QString::number(double(half * 10 / (1024 * 1024)) / 10.0, 'f', 1);
    ASSERT_TRUE(test::waitUntil([&] { return state.stageText() == megabytes + QStringLiteral(" MB downloaded"); }))
        << state.stageText().toStdString();
    EXPECT_EQ(state.progressPercent(), QString());
    ASSERT_TRUE(state.cancelOwnAdd());
    server.stop();
    ASSERT_TRUE(settles());
    EXPECT_TRUE(sources().profiles().isEmpty());
}

TEST_F(SourceAddProgress, AFailedDownloadFillsTheErrorCardWhoseTryAgainRepeatsTheAdd) {
    FakeHttpServer server;
    server.route("/list.m3u", 404, "not here");
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.setPlaylistUrl(server.url(QStringLiteral("/list.m3u?password=hidden-pass")).toString());
    state.submit();
    ASSERT_TRUE(settles());
    EXPECT_FALSE(state.errorText().isEmpty());
    EXPECT_FALSE(state.errorText().contains(QStringLiteral("hidden-pass")));
    // A playlist error carries its technical details, masked, collapsed after every new error.
    ASSERT_FALSE(state.errorDetails().isEmpty());
    EXPECT_FALSE(state.errorDetails().contains(QStringLiteral("hidden-pass"))) << state.errorDetails().toStdString();
    EXPECT_FALSE(state.showErrorDetails());
    state.toggleErrorDetails();
    EXPECT_TRUE(state.showErrorDetails());

    server.route("/list.m3u", 200, playlist(3));
    state.retryLastAction();
    // A new attempt clears the card at once.
    EXPECT_EQ(state.errorText(), QString());
    EXPECT_FALSE(state.showErrorDetails());
    ASSERT_TRUE(settles());
    EXPECT_EQ(state.errorText(), QString());
    EXPECT_EQ(closed(), 1);
    ASSERT_TRUE(sources().session().profile());
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("My Playlist"));
}

TEST_F(SourceAddProgress, AWebPageInsteadOfAPlaylistShowsItsSentenceAndNoSourceIsAdded) {
    FakeHttpServer server;
    FakeHttpServer::Route page;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = "<!doctype html><html><body>Login</body></html>";
    server.route("/list.m3u", page);
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.setPlaylistUrl(server.url(QStringLiteral("/list.m3u")).toString());
    state.submit();
    ASSERT_TRUE(settles());
    EXPECT_FALSE(state.errorText().isEmpty());
    EXPECT_NE(state.errorText(), texts.localizations().operationFailed());
    EXPECT_TRUE(sources().profiles().isEmpty());
}

TEST_F(SourceAddProgress, TheChosenFileIsReadUpTo128MiBAndOneByteMoreIsRefusedBeforeItIsRead) {
    QFile big(dir.filePath(QStringLiteral("big.m3u")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(WelcomeScreenState::kMaxFileBytes + 1));
    big.close();
    chosenFile = big.fileName();
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.pickFile();
    ASSERT_TRUE(test::waitUntil([&] { return !state.errorText().isEmpty(); }));
    EXPECT_EQ(state.errorText(), QStringLiteral("This playlist is too large to open safely on this device."));
    EXPECT_FALSE(state.adding());

    // Exactly the limit is read and handed to the add (which finds no playlist in it).
    ASSERT_TRUE(QFile::resize(big.fileName(), WelcomeScreenState::kMaxFileBytes));
    state.retryLastAction();
    ASSERT_TRUE(test::waitUntil([&] { return !state.errorText().isEmpty(); }, std::chrono::seconds(120)));
    EXPECT_NE(state.errorText(), QStringLiteral("This playlist is too large to open safely on this device."));
    EXPECT_TRUE(sources().profiles().isEmpty());
}

TEST_F(SourceAddProgress, AChosenFileIsAddedUnderItsFileNameAndACancelDuringTheReadDropsIt) {
    QFile file(dir.filePath(QStringLiteral("Home list.m3u8")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_GT(file.write(playlist(3)), 0);
    // Padding after the entries: the read takes a while.
    ASSERT_TRUE(file.resize(64LL * 1024 * 1024));
    file.close();
    chosenFile = file.fileName();
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.pickFile();
    ASSERT_TRUE(test::waitUntil([&] { return state.busy(); }));
    // The controller runs nothing yet; the form can still cancel its own read.
    EXPECT_FALSE(sources().busy());
    EXPECT_TRUE(state.canCancelOwnAdd());
    ASSERT_TRUE(state.cancelOwnAdd());
    test::spin(std::chrono::milliseconds(500));
    ASSERT_TRUE(settles());
    EXPECT_TRUE(sources().profiles().isEmpty());
    EXPECT_EQ(state.errorText(), QString());

    // Nothing chosen: nothing happens.
    chosenFile.reset();
    state.pickFile();
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(state.busy());
    EXPECT_TRUE(sources().profiles().isEmpty());

    chosenFile = file.fileName();
    state.pickFile();
    ASSERT_TRUE(test::waitUntil([&] { return sources().session().profile().has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(settles());
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("Home list.m3u8"));
    EXPECT_EQ(closed(), 1);
}

TEST_F(SourceAddProgress, AnAccountWhoseMoviesAndSeriesFailedIsAddedWithOneInformationToast) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    xtream.fail("get_vod_streams", 404);
    xtream.fail("get_series", 404);
    WelcomeScreenState& state = make();
    state.setServer(xtream.server());
    state.setUsername(QStringLiteral("user"));
    state.setPassword(QStringLiteral("pass"));
    state.submit();
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; })) << state.errorText().toStdString();
    ASSERT_NE(toasts.current(), nullptr);
    EXPECT_EQ(toast(), QStringLiteral("Movies and series couldn't be loaded. Update the source to try again."));
    EXPECT_EQ(toasts.current()->type(), Toast::Type::Info);
    // Handed out once: nothing is left for a later add.
    EXPECT_TRUE(sources().takeSourceAddMissingSections().empty());
}

TEST_F(SourceAddProgress, AFileWithoutALocalPathShowsTheGeneralSentence) {
    chosenFile = QString();
    WelcomeScreenState& state = make();
    state.selectType(1);
    state.pickFile();
    ASSERT_TRUE(test::waitUntil([&] { return !state.errorText().isEmpty(); }));
    EXPECT_EQ(state.errorText(), texts.localizations().operationFailed());
}

}  // namespace
}  // namespace oxlen::onboarding
