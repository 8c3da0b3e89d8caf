#pragma once

// Anonymous usage events: an "open" event at most once per UTC day, an "online" event at most
// once per 5-minute slot while the app is in the foreground, a "feature" event at most once per
// UTC day and feature. Events carry the platform, the version, coarse first-use flags, capped
// source counts, a watching flag or a feature key: nothing that names the user, the device or a
// source. What was sent is kept under "usage_counter_v1" so that restarts repeat nothing. Every
// failure is silent and tried again at a later tick or use.
//
// A build without a usage address (OXLEN_USAGE_URL, empty by default) has no counter at all.

#include "core/models/playlist.h"
#include "core/services/app/app_lifecycle.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class Clock;
class LocalStore;
class OneShotTimer;
class Timers;
namespace net {
class HttpClient;
class HttpReply;
}  // namespace net

enum class UsageFeature {
    download,
    search,
    watchlist,
    customList,
    subtitles,
    pip,
    sleepTimer,
    categoryEdit,
    live,
    movie,
    series,
};

// "download", "search", ..., "custom_list", "sleep_timer", "category_edit", ...
QString usageFeatureKey(UsageFeature feature);

// The usage service's address built in (OXLEN_USAGE_URL) when it is an https address with a
// host; empty otherwise, and then no counter is made.
QUrl builtInUsageServiceUrl();
// That rule for one text.
QUrl usageServiceUrlFrom(const QString& text);
// The platform the events name: the host's ("linux", "windows", "macos").
QString usagePlatformName();

class UsageCounter final : public QObject {
public:
    static constexpr std::int64_t kSlotMs = 300000;
    static constexpr int kRequestTimeLimitMs = 10000;

    struct Setup {
        // The service; events are POSTed to its path "/v1/usage".
        QUrl serviceUrl;
        QString platform = usagePlatformName();
        // The application's version text (validated here; may throw).
        std::function<QString()> appVersion;
        // The saved source profiles (may throw).
        std::function<QList<PlaylistProfile>()> sources;
        // The shell's lifecycle state when known.
        std::function<std::optional<AppLifecycleState>()> lifecycleState;
        int requestTimeLimitMs = kRequestTimeLimitMs;
    };

    // Becomes the running counter of the process (the one mark() and setWatching() reach) until
    // it is destroyed. Everything given must outlive it.
    UsageCounter(Setup setup, net::HttpClient& http, LocalStore& store, const Clock& clock, Timers& timers);
    ~UsageCounter() override;

    // Loads the record, waits for `initialization` (its failure is ignored), then observes the
    // lifecycle and, unless the app is known to be in the background, ticks. Once per counter.
    void start(QFuture<void> initialization);
    void didChangeAppLifecycleState(AppLifecycleState state);
    bool inForeground() const { return foreground_; }
    // Whether the initialisation has been awaited and lifecycle changes are followed.
    bool isObserving() const { return observing_; }
    int requestsInFlight() const { return int(pending_.size()); }

    // Count one use of a feature / a player screen's playing state, on the running counter;
    // nothing without one.
    static void mark(UsageFeature feature);
    static void setWatching(const void* owner, bool watching);
    static UsageCounter* running();

    static QString dayKey(const QDateTime& time);
    static QString monthKey(const QDateTime& time);
    static QString weekKey(const QDateTime& time);  // the day key of the Monday of the UTC week
    static std::int64_t slotOf(std::int64_t msSinceEpoch);
    // The trimmed text when it is three dot-separated numbers of 1 to 3 digits.
    static std::optional<QString> normalizeVersion(const QString& text);

private:
    struct Pending;

    void load();
    void save();
    void whenLoaded(std::function<void()> fn);
    void enterForeground();
    void leaveForeground();
    void tick();
    void tryOpen();
    void tryOnline();
    void tryFeature(const QString& key);
    std::optional<QString> version();
    QByteArray openBody(const QDateTime& now);
    void post(const QByteArray& body, std::function<void(bool delivered)> done);
    void finish(Pending* pending, bool delivered);

    Setup setup_;
    net::HttpClient& http_;
    LocalStore& store_;
    const Clock& clock_;
    Timers& timers_;

    std::optional<QString> installWeek_;
    bool firstSent_ = false;
    std::optional<QString> openDay_;
    std::optional<QString> openMonth_;
    std::optional<QString> openWeek_;
    QMap<QString, QString> features_;
    std::optional<std::int64_t> onlineSlot_;

    bool started_ = false;
    bool observing_ = false;
    bool foreground_ = false;
    bool openInFlight_ = false;
    bool onlineInFlight_ = false;
    QSet<QString> featuresInFlight_;
    QSet<const void*> watchers_;
    bool loaded_ = false;
    QList<std::function<void()>> afterLoad_;
    bool versionTaken_ = false;
    std::optional<QString> version_;
    std::unique_ptr<OneShotTimer> tickTimer_;
    QList<Pending*> pending_;
    QList<Pending*> retired_;
};

// The counter of this build: none when no usage address is built in (then nothing is sent,
// armed or stored). A `setup.serviceUrl` given (a test's service) stands for the build's.
std::unique_ptr<UsageCounter> createUsageCounter(UsageCounter::Setup setup, net::HttpClient& http, LocalStore& store,
                                                 const Clock& clock, Timers& timers);

}  // namespace oxlen
