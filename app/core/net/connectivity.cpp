/*
 * Tells what kind of connection the device has and calls listeners when that changes.
 * QtConnectivityProvider reduces the platform's reachability, medium and metering to a list of
 * kinds in kindsOf(), which both the single check and publish() use, so the two agree. isWiFi()
 * and isDeviceOffline() draw a yes or no from such a check. ReconnectWatcher checks once, then
 * subscribes, and runs its action at the first change from offline to online; after that it must
 * be armed again.
 */
#include "core/net/connectivity.h"

#include "core/util/async.h"
#include "core/util/log.h"

#include <QNetworkInformation>

#include <stdexcept>

namespace oxlen {

namespace {

// The empty list (unknown) counts as online, so a watcher armed in that state does not take the
// next known connection for a return.
bool isOnline(const ConnectionKinds& kinds) {
    return !kinds.contains(ConnectionKind::none);
}

}  // namespace

bool isUnmeteredConnection(const ConnectionKinds& kinds) {
    return kinds.contains(ConnectionKind::wifi) || kinds.contains(ConnectionKind::ethernet);
}

QFuture<bool> ConnectivityProvider::isWiFi() {
    // A pure reading of the answer: it may run wherever the check completes.
    return checkConnectivity().then(QtFuture::Launch::Sync,
                                    [](const ConnectionKinds& kinds) { return isUnmeteredConnection(kinds); });
}

QFuture<bool> isDeviceOffline(ConnectivityProvider& provider, QObject* context) {
    QFuture<ConnectionKinds> check;
    try {
        check = provider.checkConnectivity();
    } catch (...) {
        // A provider that throws at once is treated like one whose future fails: the device is not
        // known to be offline.
        return readyFuture(false);
    }
    return thenOn(check, context, [](QFuture<ConnectionKinds> done) {
        try {
            const ConnectionKinds kinds = done.result();
            // The empty list needs its own test, because all_of over no elements is true.
            return !kinds.isEmpty() &&
                   std::all_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k == ConnectionKind::none; });
        } catch (...) {
            return false;
        }
    });
}

QtConnectivityProvider::QtConnectivityProvider(QObject* parent) : QObject(parent) {
    for (const char* name : {"networkmanager", "glib"}) {
        if (QNetworkInformation::loadBackendByName(QString::fromLatin1(name))) break;
    }
    // instance() gives null until a backend is loaded, so the loop above has to come first.
    info_ = QNetworkInformation::instance();
    if (!info_) {
        qCWarning(logApp) << "no network information backend: connectivity checks fail";
        return;
    }
    // One change of network may raise several of these signals; publish() drops those that leave
    // the kinds as they were.
    connect(info_, &QNetworkInformation::reachabilityChanged, this, [this] { publish(); });
    connect(info_, &QNetworkInformation::transportMediumChanged, this, [this] { publish(); });
    connect(info_, &QNetworkInformation::isMeteredChanged, this, [this] { publish(); });
}

QString QtConnectivityProvider::backendName() const {
    return info_ ? info_->backendName() : QString();
}

ConnectionKinds QtConnectivityProvider::kindsOf(const QNetworkInformation& info) {
    switch (info.reachability()) {
        case QNetworkInformation::Reachability::Unknown: return {};
        case QNetworkInformation::Reachability::Disconnected: return {ConnectionKind::none};
        // Local and site reachability go on to the medium just as online does: being linked counts
        // as connected, even where the internet is not reached.
        default: break;
    }
    switch (info.transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::mobile};
        // An unknown medium and Bluetooth end up here and are sorted by metering alone.
        default: break;
    }
    // A desktop's "Wi-Fi only" means "not on metered data".
    return {info.isMetered() ? ConnectionKind::mobile : ConnectionKind::ethernet};
}

QFuture<ConnectionKinds> QtConnectivityProvider::checkConnectivity() {
    if (!info_)
        return failedFuture<ConnectionKinds>(std::make_exception_ptr(std::runtime_error("no connectivity backend")));
    return readyFuture(kindsOf(*info_));
}

ConnectivityProvider::SubscriptionId QtConnectivityProvider::onConnectivityChanged(Listener listener) {
    const SubscriptionId id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    // Gives publish() a starting point, so that a signal which leaves the kinds as they are now is
    // not reported as a change.
    if (info_ && !last_) last_ = kindsOf(*info_);
    return id;
}

void QtConnectivityProvider::cancel(SubscriptionId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void QtConnectivityProvider::publish() {
    // info_ is set here, since the signals that lead to this method are connected only when a
    // backend exists.
    const ConnectionKinds kinds = kindsOf(*info_);
    if (last_ && *last_ == kinds) return;
    last_ = kinds;
    // Listeners may subscribe or cancel during their call, which would upset a loop over
    // listeners_ itself. The copy also keeps alive a listener that cancels itself while it runs,
    // as the one of ReconnectWatcher does.
    const auto snapshot = listeners_;
    for (const auto& [id, listener] : snapshot) {
        // Looked up again for each entry, so a listener cancelled by an earlier one in this round
        // is skipped. One added in this round waits for the next change.
        const bool stillThere =
            std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& e) { return e.first == id; });
        if (stillThere) guarded([&listener = listener, &kinds] { listener(kinds); });
    }
}

ReconnectWatcher::ReconnectWatcher(ConnectivityProvider& provider, std::function<void()> onReconnect, QObject* context)
    : provider_(provider), onReconnect_(std::move(onReconnect)), context_(context), state_(std::make_shared<State>()) {}

ReconnectWatcher::~ReconnectWatcher() {
    stop();
}

void ReconnectWatcher::arm() {
    // starting covers the time of the check and subscription the time after it, so repeated calls
    // add no second listener.
    if (state_->starting || state_->subscription) return;
    state_->starting = true;
    QFuture<ConnectionKinds> check;
    try {
        check = provider_.checkConnectivity();
    } catch (...) {
        state_->starting = false;
        return;
    }
    // The watcher may be destroyed while the check runs. Its state goes with it, so a lock that
    // fails tells the callback not to touch this.
    std::weak_ptr<State> weak = state_;
    thenOn(check, context_, [this, weak](QFuture<ConnectionKinds> done) {
        const auto state = weak.lock();
        if (!state) return;
        ConnectionKinds kinds;
        try {
            kinds = done.result();
        } catch (...) {
            // Back to unarmed, so the next arm() can try again.
            state->starting = false;
            return;
        }
        state->starting = false;
        if (state->subscription) return;
        // The state that the first change is compared with: [none] followed by [wifi] is a
        // reconnection, [wifi] followed by [ethernet] is not.
        state->online = isOnline(kinds);
        try {
            state->subscription = provider_.onConnectivityChanged([this, weak](const ConnectionKinds& next) {
                const auto s = weak.lock();
                if (!s) return;
                const bool online = isOnline(next);
                const bool reconnected = !s->online && online;
                s->online = online;
                if (reconnected) {
                    // Stopped before the action runs, so the action itself may call arm() again.
                    stop();
                    if (onReconnect_) onReconnect_();
                }
            });
        } catch (...) {
            state->subscription.reset();
        }
    });
}

// A check still in flight is not ended here; after the destructor it finds the state gone and does
// nothing.
void ReconnectWatcher::stop() {
    if (state_->subscription) {
        provider_.cancel(*state_->subscription);
        state_->subscription.reset();
    }
}

}  // namespace oxlen
