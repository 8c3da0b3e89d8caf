#pragma once

// The application's one view of the network connection, and the watcher that brings failed
// artwork back once the connection returns.

#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QNetworkInformation;

namespace oxlen {

enum class ConnectionKind { wifi, ethernet, mobile, none };
using ConnectionKinds = QList<ConnectionKind>;

class ConnectivityProvider {
public:
    using Listener = std::function<void(const ConnectionKinds&)>;
    using SubscriptionId = quint64;

    virtual ~ConnectivityProvider() = default;
    // Fails when the platform cannot tell.
    virtual QFuture<ConnectionKinds> checkConnectivity() = 0;
    // One call per change; two equal lists in a row are delivered once.
    virtual SubscriptionId onConnectivityChanged(Listener listener) = 0;
    virtual void cancel(SubscriptionId id) = 0;

    // True when the current list holds Wi-Fi or Ethernet.
    QFuture<bool> isWiFi();
};

bool isUnmeteredConnection(const ConnectionKinds& kinds);
// True when the current list is not empty and holds only `none`; false when the check fails.
QFuture<bool> isDeviceOffline(ConnectivityProvider& provider, QObject* context);

// The platform's view through QNetworkInformation: the backend that reports the medium
// (networkmanager), else "glib", else none (every check fails). Disconnected gives [none], an
// unknown reachability []; otherwise the medium, and where the backend does not know it, an
// unmetered connection counts as Ethernet and a metered one as mobile.
class QtConnectivityProvider final : public QObject, public ConnectivityProvider {
public:
    explicit QtConnectivityProvider(QObject* parent = nullptr);

    QFuture<ConnectionKinds> checkConnectivity() override;
    SubscriptionId onConnectivityChanged(Listener listener) override;
    void cancel(SubscriptionId id) override;

    // The backend in use, "" when none could be loaded.
    QString backendName() const;
    static ConnectionKinds kindsOf(const QNetworkInformation& info);

private:
    void publish();

    QNetworkInformation* info_ = nullptr;
    std::vector<std::pair<SubscriptionId, Listener>> listeners_;
    SubscriptionId nextId_ = 1;
    std::optional<ConnectionKinds> last_;
};

// Armed by artwork failures; at the first change from offline to online it stops watching and
// runs the reconnect action once.
class ReconnectWatcher {
public:
    ReconnectWatcher(ConnectivityProvider& provider, std::function<void()> onReconnect, QObject* context);
    ~ReconnectWatcher();

    void arm();
    bool isStarting() const { return state_->starting; }
    bool isWatching() const { return state_->subscription.has_value(); }

private:
    struct State {
        bool starting = false;
        std::optional<ConnectivityProvider::SubscriptionId> subscription;
        bool online = true;
    };
    void stop();

    ConnectivityProvider& provider_;
    std::function<void()> onReconnect_;
    QObject* context_;
    std::shared_ptr<State> state_;
};

}  // namespace oxlen
