// The secure store against a real Secret Service: gnome-keyring on the session bus. CI runs the
// tests under dbus-run-session; this test starts and unlocks a keyring of its own (in a
// temporary home) when none answers.
#include "core/services/storage/qt_keychain_secure_store.h"

#include "support/qstring_printer.h"
#include "support/wait.h"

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

class RealKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            std::fprintf(stderr, "no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run under dbus-run-session\n");
            GTEST_SKIP() << "no session bus";
        }
        if (secretServiceAnswers()) return;
        // A keyring of our own, unlocked with an empty password, in a home of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        daemon.setProcessEnvironment(env);
        daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "gnome-keyring-daemon cannot be started";
        daemon.write("\n");
        daemon.closeWriteChannel();
        ASSERT_TRUE(test::waitUntil(secretServiceAnswers, std::chrono::seconds(20)))
            << "the keyring never answered on the session bus";
    }
    void TearDown() override {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) daemon.kill();
        }
    }

    QTemporaryDir home;
    QProcess daemon;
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
