/*
 * Asks the desktop portal over D-Bus to hold off suspend, and reports whether the desktop prefers
 * a dark look. Calls are sent without waiting, and their answers arrive through watchers on the
 * event loop. The power request keeps the object path it is granted as its held state and closes
 * that object to release it. The appearance side reads the setting once and follows its change
 * signal, with both values passing through the same conversion.
 */
#include "host/platform/desktop_portal.h"

#include "core/util/log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace oxlen::host {

namespace {
constexpr char inhibitInterface[] = "org.freedesktop.portal.Inhibit";
constexpr char requestInterface[] = "org.freedesktop.portal.Request";
constexpr char settingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char appearanceGroup[] = "org.freedesktop.appearance";
constexpr char colorSchemeKey[] = "color-scheme";
// Kept as uint because QtDBus derives the argument's wire type from the C++ type, and the portal
// expects an unsigned value.
constexpr uint inhibitSuspend = 4;

// Settings.Read wraps the value in a variant once more than the setting itself.
QVariant unwrap(QVariant value) {
    // Peels however many layers there are: a Read answer still holding a variant around 1 takes
    // one pass, a plain 1 takes none.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}
}  // namespace

PortalPowerRequest::PortalPowerRequest(QDBusConnection bus, QString service, QString windowId, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(service)), windowId_(std::move(windowId)) {}

PortalPowerRequest::~PortalPowerRequest() {
    clear();
}

void PortalPowerRequest::set(const QString& reason, Done done) {
    // Here the callback runs before set() returns; otherwise it runs later, from the event loop.
    if (!bus_.isConnected()) {
        qCWarning(logHost) << "keep-awake unavailable: no session bus";
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service_, QLatin1String(desktopPortalPath),
                                                       QLatin1String(inhibitInterface), QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), reason);
    // The counter rises before use, so the first token ends in 1 and each further request from
    // this object gets a different one.
    options.insert(QStringLiteral("handle_token"), QStringLiteral("oxlen_keep_awake_%1").arg(++token_));
    call << windowId_ << inhibitSuspend << options;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        // Deleted later because the watcher is still emitting the signal that runs this code.
        watcher->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCWarning(logHost) << "keep-awake unavailable:" << reply.error().name();
            done(false);
            return;
        }
        // Stored before the callback, so held() is already true when the caller hears of success.
        handle_ = reply.value().path();
        done(true);
    });
}

void PortalPowerRequest::clear() {
    // Makes a repeated release harmless, such as an explicit clear() followed by the destructor's.
    if (handle_.isEmpty()) return;
    // Addressed to the request's own object path, not to the portal's.
    QDBusMessage close =
        QDBusMessage::createMethodCall(service_, handle_, QLatin1String(requestInterface), QStringLiteral("Close"));
    bus_.asyncCall(close);
    // Emptied without awaiting an answer, so held() turns false at once.
    handle_.clear();
}

PortalAppearance::PortalAppearance(QDBusConnection bus, QString service, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), service_(std::move(service)) {}

void PortalAppearance::watch(Changed changed) {
    changed_ = std::move(changed);
    if (!bus_.isConnected()) return;
    // The slot's argument type must be known before the connection, or the signal never arrives.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before the first read is sent, so a change made between the two is not missed.
    bus_.connect(service_, QLatin1String(desktopPortalPath), QLatin1String(settingsInterface),
                 QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(service_, QLatin1String(desktopPortalPath),
                                                       QLatin1String(settingsInterface), QStringLiteral("Read"));
    read << QLatin1String(appearanceGroup) << QLatin1String(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) return;  // unreadable: the title bar stays as drawn
        report(reply.value().variant());
    });
}

void PortalAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal also reports other settings, which must not reach the conversion below.
    if (group != QLatin1String(appearanceGroup) || key != QLatin1String(colorSchemeKey)) return;
    report(value.variant());
}

void PortalAppearance::report(const QVariant& value) {
    const QVariant scheme = unwrap(value);
    bool ok = false;
    const uint number = scheme.toUInt(&ok);
    // A value that is not a number leaves the last reported look in place.
    if (!ok || !changed_) return;
    // Only 1 counts as dark; 0 and 2 both report false.
    changed_(number == 1);
}

}  // namespace oxlen::host

#include "moc_desktop_portal.cpp"
