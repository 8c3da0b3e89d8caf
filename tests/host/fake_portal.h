/*
 * Gives a test its own message bus and a scripted partner on it. PrivateBus runs the daemon as a
 * child process and keeps the address it prints, which tests pass to programs or use to open named
 * connections. FakePortal claims a service name and an object tree on such a connection, and its
 * calls all arrive in handleMessage, which records each recognised call before it answers. Tests
 * steer the answers through refuse and colorScheme and read the recorded lists afterwards.
 */
#pragma once

// A private session bus (dbus-daemon) with a fake desktop portal on it: Inhibit, Request.Close and
// Settings.Read answered as scripted, and SettingChanged sent on demand. The service name is the
// test's own, so parallel tests never meet.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace oxlen::test {

class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) return;
        // The address may arrive in pieces, so this waits for a whole line. A wait that times out
        // or sees the daemon end breaks the loop; with nothing read, address_ stays empty and
        // running() is false.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // The named connections are closed while the daemon still runs, so they don't see their
        // bus vanish.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    bool running() const { return !address_.isEmpty(); }
    QString address() const { return address_; }

    // A new connection of its own to the bus.
    QDBusConnection connect(const QString& name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

class FakePortal : public QDBusVirtualObject {
public:
    struct Inhibit {
        QString window;
        uint flags = 0;
        QVariantMap options;
    };

    FakePortal(QDBusConnection connection, QString service)
        : connection_(std::move(connection)), service_(std::move(service)) {
        connection_.registerService(service_);
        // SubPath brings calls to paths below this one here too, so the request handles given out
        // later need no objects of their own.
        connection_.registerVirtualObject(QStringLiteral("/org/freedesktop"), this, QDBusConnection::SubPath);
    }
    ~FakePortal() override {
        connection_.unregisterObject(QStringLiteral("/org/freedesktop"), QDBusConnection::UnregisterTree);
        connection_.unregisterService(service_);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.portal.Inhibit") &&
            member == QLatin1String("Inhibit")) {
            const QList<QVariant> args = message.arguments();
            Inhibit call;
            call.window = args.value(0).toString();
            call.flags = args.value(1).toUInt();
            // The options arrive still marshalled as a D-Bus argument; the cast unpacks them into
            // a map.
            call.options = qdbus_cast<QVariantMap>(args.value(2));
            // Recorded before the refusal check, so a refused call can be counted as well.
            inhibits.append(call);
            if (refuse) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"),
                                                         QStringLiteral("refused")));
                return true;
            }
            // The handle ends in the caller's own token: handle_token "t1" gives
            // ".../request/1_1/t1", the path a later Close shows up under in closed.
            const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/%1")
                                       .arg(call.options.value("handle_token").toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Request") &&
            member == QLatin1String("Close")) {
            closed.append(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == QLatin1String("org.freedesktop.portal.Settings") &&
            member == QLatin1String("Read")) {
            const QList<QVariant> args = message.arguments();
            reads.append(args.value(0).toString() + QLatin1Char('/') + args.value(1).toString());
            // Without a value the setting counts as absent, which a caller sees as an error reply.
            if (!colorScheme) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                         QStringLiteral("no such key")));
                return true;
            }
            // Read's value is a variant holding the setting's variant.
            const QDBusVariant inner(QVariant::fromValue(*colorScheme));
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
            return true;
        }
        // Unrecognised calls are left to QtDBus and are not recorded.
        return false;
    }

    // Sends the group, key and value as given, so a test can also announce an unrelated setting.
    // The value sits in one variant here, not two as in Read's reply, and colorScheme stays as it
    // was.
    void changeColorScheme(const QString& group, const QString& key, QVariant value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(std::move(value)));
        connection_.send(signal);
    }

    bool refuse = false;
    std::optional<uint> colorScheme;
    QList<Inhibit> inhibits;
    QStringList closed;
    QStringList reads;

private:
    QDBusConnection connection_;
    QString service_;
};

}  // namespace oxlen::test
