/*
 * Gets a keyring answering on the session bus and reads back what it holds, by running command
 * line tools and searching their printed text. ensure() clears both messages and then sets at most
 * one of them, so two empty messages mean that a keyring answered. itemAttributes() goes from the
 * collections to their items to each item's attributes, and gives up the whole answer when a call
 * fails, except for an item deleted meanwhile.
 */
#include "support/real_keyring.h"

#include "support/futures.h"

#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace oxlen::test {

namespace {

// Results of the latest ensure() for the whole process; the accessors hand out references to
// these, so another ensure() changes what they show.
QByteArray skip;
QByteArray failure;

bool secretServiceAnswers() {
    QProcess ask;
    // The question goes to the bus itself, not to the secret service, so asking does not start a
    // service by activation.
    ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0) return false;
    return ask.readAllStandardOutput().contains("boolean true");
}

// A property of a Secret Service object as gdbus prints it; nothing when the call fails.
std::optional<QString> secretProperty(const QString& path, const QString& interface, const QString& name) {
    QProcess ask;
    ask.start("gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", path, "--method",
                        "org.freedesktop.DBus.Properties.Get", interface, name});
    if (!ask.waitForFinished(10000) || ask.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(ask.readAllStandardOutput());
}

QStringList objectPaths(const QString& printed) {
    // gdbus writes the type only before the first path of an array: in "[objectpath
    // '/org/freedesktop/secrets/a', '/org/freedesktop/secrets/b']" the first path lands in group 1
    // and the second in group 2. An empty array matches nothing and gives an empty list.
    static const QRegularExpression path(QStringLiteral("objectpath '([^']+)'|'(/org/freedesktop/secrets/[^']+)'"));
    QStringList out;
    for (auto it = path.globalMatch(printed); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    return out;
}

}  // namespace

std::optional<QStringList> RealKeyringSession::itemAttributes() {
    const std::optional<QString> collections =
        secretProperty("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Collections");
    // Nothing means that the service could not be asked; an empty list means that it answered and
    // holds no items.
    if (!collections) return std::nullopt;
    QStringList out;
    for (const QString& collection : objectPaths(*collections)) {
        const std::optional<QString> items = secretProperty(collection, "org.freedesktop.Secret.Collection", "Items");
        if (!items) return std::nullopt;
        for (const QString& item : objectPaths(*items)) {
            const std::optional<QString> attributes = secretProperty(item, "org.freedesktop.Secret.Item", "Attributes");
            if (!attributes) {
                // Tests running beside this one delete their items between the two questions: an
                // item gone by then holds nothing to report; one still listed is a failure.
                const std::optional<QString> still =
                    secretProperty(collection, "org.freedesktop.Secret.Collection", "Items");
                if (!still || objectPaths(*still).contains(item)) return std::nullopt;
                continue;
            }
            out.append(attributes->trimmed());
        }
    }
    return out;
}

void RealKeyringSession::ensure() {
    skip.clear();
    failure.clear();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus.isEmpty()) {
        skip = "no session bus (DBUS_SESSION_BUS_ADDRESS is unset): run under dbus-run-session";
        std::fprintf(stderr, "%s\n", skip.constData());
        return;
    }
    // The name comes from the bus address, so programs on the same bus share one lock and those on
    // another bus do not wait for them. It is released on every return, as the object goes out of
    // scope.
    QLockFile lock(QDir::temp().filePath("oxlen-keyring-" + QString::number(qHash(bus), 16) + ".lock"));
    if (!lock.tryLock(60000)) {
        failure = "the keyring start lock was never free";
        return;
    }
    // Asked only under the lock: a program that waited here finds the daemon its predecessor
    // started and does not start a second one.
    if (secretServiceAnswers()) return;
    static QTemporaryDir home;
    home.setAutoRemove(false);  // the daemon keeps its files there while the bus lives
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables change for the daemon alone, which keeps its keyring files out of the user's
    // own home and data directory.
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    daemon.setProcessEnvironment(env);
    daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
    if (!daemon.waitForStarted(5000)) {
        failure = "gnome-keyring-daemon cannot be started";
        return;
    }
    daemon.write("\n");
    // The daemon reads the password up to the end of its input; with the channel left open it
    // would go on waiting and the next step would time out.
    daemon.closeWriteChannel();
    // It answers once it has forked into the background and unlocked its keyring.
    if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0) {
        failure = "gnome-keyring-daemon did not start: " + daemon.readAllStandardError();
        return;
    }
    // A clean exit of the started process does not yet show that the name is owned on the bus, so
    // that is polled while the lock is still held.
    if (!waitUntil(secretServiceAnswers, std::chrono::seconds(20)))
        failure = "the keyring never answered on the session bus";
}

const QByteArray& RealKeyringSession::skipReason() {
    return skip;
}

const QByteArray& RealKeyringSession::startFailure() {
    return failure;
}

}  // namespace oxlen::test
