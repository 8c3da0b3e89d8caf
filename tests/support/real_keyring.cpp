#include "support/real_keyring.h"

#include "support/wait.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace oxlen::test {

namespace {

QByteArray skip;
QByteArray failure;

bool secretServiceAnswers() {
    QProcess ask;
    ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0) return false;
    return ask.readAllStandardOutput().contains("boolean true");
}

}  // namespace

void RealKeyringSession::ensure() {
    skip.clear();
    failure.clear();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus.isEmpty()) {
        skip = "no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run under dbus-run-session";
        std::fprintf(stderr, "%s\n", skip.constData());
        return;
    }
    QLockFile lock(QDir::temp().filePath("oxlen-keyring-" + QString::number(qHash(bus), 16) + ".lock"));
    if (!lock.tryLock(60000)) {
        failure = "the keyring start lock was never free";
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
        failure = "gnome-keyring-daemon cannot be started";
        return;
    }
    daemon.write("\n");
    daemon.closeWriteChannel();
    // It answers once it has forked into the background and unlocked its keyring.
    if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0) {
        failure = "gnome-keyring-daemon did not start: " + daemon.readAllStandardError();
        return;
    }
    if (!waitUntil(secretServiceAnswers, std::chrono::seconds(20))) failure = "the keyring never answered on the session bus";
}

const QByteArray& RealKeyringSession::skipReason() {
    return skip;
}

const QByteArray& RealKeyringSession::startFailure() {
    return failure;
}

}  // namespace oxlen::test
