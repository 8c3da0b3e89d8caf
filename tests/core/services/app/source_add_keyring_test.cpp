// Adding sources against a real Secret Service: gnome-keyring on the session bus. Run under
// dbus-run-session; a keyring of its own (in a temporary home) is started when none answers.
#include "core/services/app/source_registry.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/qt_keychain_secure_store.h"

#include "source_onboarding_fixture.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"
#include "support/real_keyring.h"

#include <QDirIterator>
#include <QUuid>

#include <cstdio>

using namespace oxlen;

namespace {

// Replaces the fixture's fake keyring by a store that talks to the running Secret Service. What is
// tested here is the split between the two places: secrets have to be readable from the keyring
// and absent from the files on disk.
class SourceAddRealKeyring : public test::OnboardingFixture {
protected:
    static void SetUpTestSuite() { test::RealKeyringSession::ensure(); }
    void SetUp() override {
        // A reason to skip is looked at first, so an environment that cannot run the test is not
        // reported as a failure. A keyring that should have started but did not fails the test
        // instead.
        if (!test::RealKeyringSession::skipReason().isEmpty())
            GTEST_SKIP() << test::RealKeyringSession::skipReason().constData();
        ASSERT_TRUE(test::RealKeyringSession::startFailure().isEmpty())
            << test::RealKeyringSession::startFailure().constData();
        // Has to be set before make(), so that the controller is built on the real keyring.
        secure_ = &realKeyring;
        make();
    }

    QtKeychainSecureStore realKeyring{QStringLiteral("OxlenTest")};
};

TEST_F(SourceAddRealKeyring, NoPasswordMacOrPortalAddressReachesTheSupportFolder) {
    // The id makes the passwords unlike any other text, so a match in a file can only come from
    // this run. In the Id128 form it consists of hex digits alone and needs no escaping inside an
    // address.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    const std::string xtreamPassword = ("xt-" + unique).toStdString();
    const QString m3uPassword = "m3u-" + unique;
    const std::string mac = "00:1A:79:5E:C7:3B";

    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    xtream.setCredentials("user", xtreamPassword);

    // A playlist whose own address and stream addresses carry its credentials.
    test::FakeHttpServer files;
    QByteArray body = "#EXTM3U\n";
    // The password is part of each stream's path, so it would reach the catalog file if the items
    // were stored as they were received.
    for (int i = 1; i <= 3; ++i)
        body += "#EXTINF:-1 group-title=\"Filme\",Film " + QByteArray::number(i) +
                "\nhttp://127.0.0.1:" + QByteArray::number(files.port()) + "/movie/viewer/" + m3uPassword.toUtf8() +
                "/" + QByteArray::number(i) + ".mp4\n";
    files.route("/get.php", 200, body);
    const QString m3uUrl = QString::fromStdString(files.urlText("/get.php?username=viewer&password=")) + m3uPassword;

    test::FakeStalkerPortal portal;
    portal.setMac(mac);
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    const QString portalAddress = portal.portal("/stalker_portal/c/");

    // The order of the three adds matters: the saved profiles are read below by position, 0 for
    // Xtream, 1 for the playlist and 2 for the portal.
    ASSERT_EQ(
        outcome(c().sources().addXtream("Xtream", xtream.server(), "user", QString::fromStdString(xtreamPassword))),
        nullptr);
    ASSERT_EQ(outcome(c().sources().addM3uUrl("Liste", m3uUrl)), nullptr);
    ASSERT_EQ(outcome(c().sources().addStb("Portal", portalAddress, QString::fromStdString(mac))), nullptr);
    ASSERT_EQ(c().registry().profiles().size(), 3);
    QStringList types;
    for (const PlaylistProfile& p : c().registry().profiles()) types.append(QString::number(int(p.type)));
    EXPECT_EQ(types, (QStringList{QString::number(int(PlaylistType::xtream)), QString::number(int(PlaylistType::m3u)),
                                  QString::number(int(PlaylistType::stb))}));
    // The secrets are in the keyring.
    const QList<PlaylistProfile> saved = c().registry().profiles();
    // Reading the secrets back shows that they were kept. Without this, a secret that was simply
    // lost would also pass the search of the folder.
    QFuture<SourceCredentials> credentials = c().sources().getCredentials(saved[0].id);
    ASSERT_TRUE(test::waitFor(credentials, std::chrono::seconds(20)));
    EXPECT_EQ(credentials.result().password, QString::fromStdString(xtreamPassword));
    QFuture<std::optional<QString>> endpoint = c().sources().getM3uEndpoint(saved[1].id);
    ASSERT_TRUE(test::waitFor(endpoint, std::chrono::seconds(20)));
    EXPECT_EQ(endpoint.result(), m3uUrl);
    QFuture<QString> stored = c().sources().getStbPortal(saved[2].id);
    ASSERT_TRUE(test::waitFor(stored, std::chrono::seconds(20)));
    // The keyring holds the endpoint that the portal answered on, not the address as it was typed.
    EXPECT_EQ(stored.result(), portal.endpoint());
    // Catalog files are written by queued jobs, so a search before their end could miss a file.
    drainCatalogJobs();

    // Secrets are searched for in other spellings too: the MAC in lower case and without its
    // colons, the portal as typed, as resolved and percent-encoded.
    const QList<QByteArray> secrets = {QByteArray::fromStdString(xtreamPassword),
                                       m3uPassword.toUtf8(),
                                       QByteArray::fromStdString(mac),
                                       QString::fromStdString(mac).toLower().toUtf8(),
                                       QString::fromStdString(mac).remove(u':').toUtf8(),
                                       portalAddress.toUtf8(),
                                       portal.endpoint().toUtf8(),
                                       QUrl::toPercentEncoding(portal.endpoint())};
    int files_seen = 0;
    // Hidden and system files and all subfolders are included, so that side files beside the
    // database are searched as well.
    QDirIterator it(folders.support, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray content = file.readAll();
        ++files_seen;
        for (const QByteArray& secret : secrets)
            EXPECT_FALSE(content.contains(secret)) << path.toStdString() << " holds " << secret.toStdString();
    }
    EXPECT_GE(files_seen, 4);  // the database and three catalog files at least

    // The entries live in a keyring outside the temporary folders and would outlast the test, so
    // they are deleted by hand.
    for (const PlaylistProfile& p : saved) {
        QFuture<void> gone = c().store().deleteProfileSecrets(p.id);
        ASSERT_TRUE(test::waitFor(gone, std::chrono::seconds(20)));
    }
}

}  // namespace
