// The secure store against a real Secret Service: gnome-keyring on the session bus. CI runs the
// tests under dbus-run-session; this test starts and unlocks a keyring of its own (in a
// temporary home) when none answers.
#include "core/services/storage/qt_keychain_secure_store.h"

#include "support/qstring_printer.h"
#include "support/real_keyring.h"
#include "support/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

using namespace oxlen;

namespace {

template <class T>
T await(QFuture<T> future) {
    return test::await(future, std::chrono::seconds(20));
}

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
    EXPECT_EQ(await(keyring.read(key)), std::nullopt);
    await(keyring.write(key, "şifre ✓ 1"));
    EXPECT_EQ(await(keyring.read(key)), "şifre ✓ 1");
    await(keyring.write(key, "second"));
    EXPECT_EQ(await(keyring.read(key)), "second");
    await(keyring.remove(key));
    EXPECT_EQ(await(keyring.read(key)), std::nullopt);
    // Deleting what is not there is no failure.
    await(keyring.remove(key));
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
        await(store.saveProfile(
            profile, [] { return true; }, QString("user"), password));
        EXPECT_EQ(await(store.credentials(id)), (SourceCredentials{"user", password}));
        EXPECT_TRUE(await(store.secureKeyNameLister()()).contains(id + ":password"));
        EXPECT_EQ(store.loadProfile()->id, id);
    }
    for (const QString& name : QDir(support.path()).entryList(QDir::Files)) {
        QFile file(support.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << name;
    }
    await(keyring.remove(id + ":username"));
    await(keyring.remove(id + ":password"));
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
        await(store.saveProfile(profile, [] { return true; }));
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
        await(migrations.migrateM3uCredentials(profile));

        EXPECT_EQ(await(store.loadM3uEndpoint(id)), address);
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
    await(keyring.remove(id + ":m3u_endpoint"));
}

}  // namespace
