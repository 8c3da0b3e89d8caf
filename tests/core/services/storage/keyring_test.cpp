// The secure store against a real Secret Service: gnome-keyring on the session bus. CI runs the
// tests under dbus-run-session; this test starts and unlocks a keyring of its own (in a
// temporary home) when none answers.
#include "core/services/storage/qt_keychain_secure_store.h"

#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

using namespace oxlen;

namespace {

bool secretServiceAnswers() {
    QProcess ask;
    ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0) return false;
    return ask.readAllStandardOutput().contains("boolean true");
}

template <class T>
T await(QFuture<T> future) {
    EXPECT_TRUE(test::waitFor(future, std::chrono::seconds(20)));
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// Makes sure a Secret Service answers on the session bus. When none does, one keyring daemon is
// started (unlocked with an empty password, in a temporary home); it goes away with the bus. Test
// programs run in parallel, so one at a time checks and starts, under a lock per bus.
class RealKeyring : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus.isEmpty()) {
            skipReason = "no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run under dbus-run-session";
            std::fprintf(stderr, "%s\n", skipReason.constData());
            return;
        }
        QLockFile lock(QDir::temp().filePath("oxlen-keyring-" + QString::number(qHash(bus), 16) + ".lock"));
        if (!lock.tryLock(60000)) {
            startFailure = "the keyring start lock was never free";
            return;
        }
        if (secretServiceAnswers()) return;
        static QTemporaryDir home;
        home.setAutoRemove(false);  // the daemon keeps its files there while the bus lives
        QProcess daemon;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        daemon.setProcessEnvironment(env);
        daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
        if (!daemon.waitForStarted(5000)) {
            startFailure = "gnome-keyring-daemon cannot be started";
            return;
        }
        daemon.write("\n");
        daemon.closeWriteChannel();
        // It answers once it has forked into the background and unlocked its keyring.
        if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0) {
            startFailure = "gnome-keyring-daemon did not start: " + daemon.readAllStandardError();
            return;
        }
        if (!test::waitUntil(secretServiceAnswers, std::chrono::seconds(20)))
            startFailure = "the keyring never answered on the session bus";
    }
    void SetUp() override {
        if (!skipReason.isEmpty()) GTEST_SKIP() << skipReason.constData();
        ASSERT_TRUE(startFailure.isEmpty()) << startFailure.constData();
    }

    static inline QByteArray skipReason;
    static inline QByteArray startFailure;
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

#include "core/services/app/app_session.h"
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
