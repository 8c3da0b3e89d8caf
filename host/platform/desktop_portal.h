#pragma once

// The Linux counterparts of the Windows power request and app-theme setting: the desktop portal's
// Inhibit and Settings interfaces on the session bus. Every call is asynchronous, so nothing waits
// for the bus before the window's first frame.

#include "host/platform/power_request.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace oxlen::host {

inline constexpr char desktopPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char desktopPortalPath[] = "/org/freedesktop/portal/desktop";

// org.freedesktop.portal.Inhibit with the suspend flag only; released by closing its request.
class PortalPowerRequest : public QObject, public PowerRequest {
    Q_OBJECT
public:
    // `windowId`: the portal's parent-window text ("x11:<hex id>"), or empty.
    PortalPowerRequest(QDBusConnection bus, QString service, QString windowId, QObject* parent = nullptr);
    ~PortalPowerRequest() override;

    void set(const QString& reason, Done done) override;
    void clear() override;

    bool held() const { return !handle_.isEmpty(); }

private:
    QDBusConnection bus_;
    QString service_;
    QString windowId_;
    QString handle_;
    int token_ = 0;
};

// org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme": 1 is dark.
class PortalAppearance : public QObject, public SystemAppearance {
    Q_OBJECT
public:
    PortalAppearance(QDBusConnection bus, QString service, QObject* parent = nullptr);

    void watch(Changed changed) override;

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void report(const QVariant& value);

    QDBusConnection bus_;
    QString service_;
    Changed changed_;
};

}  // namespace oxlen::host
