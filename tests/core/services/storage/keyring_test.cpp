// The secure store against a real Secret Service: gnome-keyring on the session bus. CI runs the
// tests under dbus-run-session; this test starts and unlocks a keyring of its own (in a
// temporary home) when none answers.
#include "core/services/storage/qt_keychain_secure_store.h"

#include "support/futures.h"
#include "support/qstring_printer.h"
#include "support/real_keyring.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

using namespace oxlen;

namespace {

// The real keyring answers over D-Bus, slower than the other stores.
constexpr std::chrono::seconds kKeyringLimit{20};

class RealKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::RealKeyringSession::ensure(); }
    void SetUp() override {
        if (!test::RealKeyringSession::skipReason().isEmpty())
            GTEST_SKIP() << test::RealKeyringSession::skipReason().constData();
        ASSERT_TRUE(test::RealKeyringSession::startFailure().isEmpty())
            << test::RealKeyringSession::startFailure().constData();
    }
};

TEST_F(RealKeyring, WritesReadsOverwritesAndDeletes) {
    QtKeychainSecureStore keyring(QStringLiteral("OxlenTest"));
    const QString key = "test_" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ":password";
    EXPECT_EQ(test::await(keyring.read(key), kKeyringLimit), std::nullopt);
    test::await(keyring.write(key, "şifre ✓ 1"), kKeyringLimit);
    EXPECT_EQ(test::await(keyring.read(key), kKeyringLimit), "şifre ✓ 1");
    test::await(keyring.write(key, "second"), kKeyringLimit);
    EXPECT_EQ(test::await(keyring.read(key), kKeyringLimit), "second");
    test::await(keyring.remove(key), kKeyringLimit);
    EXPECT_EQ(test::await(keyring.read(key), kKeyringLimit), std::nullopt);
    // Deleting what is not there is no failure.
    test::await(keyring.remove(key), kKeyringLimit);
}

}  // namespace

#include "core/services/storage/local_store.h"

#include <QDir>
#include <QFile>

namespace {

// The whole store on its real parts: SQLite preferences on disk and the real keyring. What a
// save leaves on disk names the secret but never holds it.
TEST_F(RealKeyring, AProfileSaveKeepsItsSecretsInTheKeyringOnly) {
    QTemporaryDir support;
    QtKeychainSecureStore keyring(QStringLiteral("OxlenTest"));
    const QString id = "t" + QUuid::createUuid().toString(QUuid::Id128);
    const QString password = "pw-" + QUuid::createUuid().toString(QUuid::Id128);
    {
        LocalStore store(LocalStore::sqlitePreferencesIn(support.path()), keyring, {support.path(), support.path()});
        PlaylistProfile profile;
        profile.id = id;
        profile.type = PlaylistType::xtream;
        profile.endpoint = "http://panel.example";
        test::await(store.saveProfile(
                        profile, [] { return true; }, QString("user"), password),
                    kKeyringLimit);
        EXPECT_EQ(test::await(store.credentials(id), kKeyringLimit), (SourceCredentials{"user", password}));
        EXPECT_TRUE(test::await(store.secureKeyNameLister()(), kKeyringLimit).contains(id + ":password"));
        EXPECT_EQ(store.loadProfile()->id, id);
    }
    for (const QString& name : QDir(support.path()).entryList(QDir::Files)) {
        QFile file(support.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << name;
    }
    test::await(keyring.remove(id + ":username"), kKeyringLimit);
    test::await(keyring.remove(id + ":password"), kKeyringLimit);
}

}  // namespace

#include "core/models/app_session.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/startup_migrations.h"

#include "support/manual_time.h"

namespace {

// An M3U source stored by an older version with the password in its address, in the active
// profile and in the registry: after the start-up migration the password is in the keyring and
// nowhere in the preference files (write-ahead journal included).
TEST_F(RealKeyring, TheCredentialMigrationLeavesThePasswordOnlyInTheKeyring) {
    QTemporaryDir support;
    QtKeychainSecureStore keyring(QStringLiteral("OxlenTest"));
    const QString id = "t" + QUuid::createUuid().toString(QUuid::Id128);
    const QString password = "pw" + QUuid::createUuid().toString(QUuid::Id128);
    const QString address = "http://iptv.example/get.php?username=ali&password=" + password + "&type=m3u_plus";
    {
        LocalStore store(LocalStore::sqlitePreferencesIn(support.path()), keyring, {support.path(), support.path()});
        PlaylistProfile profile;
        profile.id = id;
        profile.name = "Eski liste";
        profile.type = PlaylistType::m3u;
        profile.endpoint = address;
        test::await(store.saveProfile(profile, [] { return true; }), kKeyringLimit);
        store.saveSourceRegistry({profile});

        AppSession session;
        session.setProfile(profile);
        CatalogStore catalogs(store, [] { return false; });
        test::ManualClock clock;
        StartupMigrations migrations(
            store, session, catalogs,
            [](const MediaItem&, const MediaItem&, const std::optional<QString>&, const std::optional<QString>&) {
                return readyFuture(true);
            },
            clock);
        test::await(migrations.migrateM3uCredentials(profile), kKeyringLimit);

        EXPECT_EQ(test::await(store.loadM3uEndpoint(id), kKeyringLimit), address);
        EXPECT_FALSE(session.profile()->endpoint.contains(password));
        EXPECT_FALSE(store.loadProfile()->endpoint.contains(password));
        EXPECT_FALSE(store.loadSourceRegistry()->at(0).endpoint.contains(password));
    }
    const QStringList names = QDir(support.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(support.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << name;
    }
    test::await(keyring.remove(id + ":m3u_endpoint"), kKeyringLimit);
}

}  // namespace
