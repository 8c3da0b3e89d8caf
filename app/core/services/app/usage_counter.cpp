/*
 * Sends usage events and records which were delivered, so that none is repeated within its day or
 * slot. start() loads the record, releases the features marked before that, and once the
 * initialization is over begins ticking in the foreground. Each tick tries the open and online
 * events and arms the next one; mark() sends feature events on its own, without the ticks. All
 * three go through post() and end in finish(), whose callback updates the record and saves it only
 * after a 2xx answer. In-flight flags keep a second copy from leaving while the first is
 * unanswered.
 */
#include "core/services/app/usage_counter.h"

#include "core/net/http_client.h"
#include "core/services/app/demo_source.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/json.h"
#include "core/util/timers.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

#ifndef OXLEN_USAGE_URL
#define OXLEN_USAGE_URL ""
#endif

namespace oxlen {

namespace {

// The counter that the static calls reach. The constructor sets it, so the counter made last takes
// over.
UsageCounter* runningCounter = nullptr;

// The stored record's field names, shared by load() and save(). Renaming one would make load()
// miss the values already stored under it.
const QString kRecordInstallWeek = QStringLiteral("installWeek");
const QString kRecordFirstSent = QStringLiteral("firstSent");
const QString kRecordOpenDay = QStringLiteral("openDay");
const QString kRecordOpenMonth = QStringLiteral("openMonth");
const QString kRecordOpenWeek = QStringLiteral("openWeek");
const QString kRecordFeatures = QStringLiteral("features");
const QString kRecordOnlineSlot = QStringLiteral("onlineSlot");

std::optional<QString> textOf(const QJsonValue& value) {
    // A JSON null is not a string either, so an installWeek saved as null loads as absent again.
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

void beginEvent(json::Writer& writer, std::string_view type, const QString& platform) {
    // The object is left open on return: the caller adds its own fields and must call EndObject()
    // itself.
    writer.StartObject();
    json::writeKey(writer, "v");
    writer.Int(1);
    json::writeKey(writer, "type");
    json::writeUtf8String(writer, QByteArrayView(type.data(), qsizetype(type.size())));
    json::writeKey(writer, "platform");
    json::writeString(writer, platform);
}

}  // namespace

QString usageFeatureKey(UsageFeature feature) {
    // The key serves both as the event's feature field and as the key of its last sent day in the
    // record. A changed text would no longer find the stored day, and the feature would be sent
    // again.
    switch (feature) {
        case UsageFeature::download: return QStringLiteral("download");
        case UsageFeature::search: return QStringLiteral("search");
        case UsageFeature::watchlist: return QStringLiteral("watchlist");
        case UsageFeature::customList: return QStringLiteral("custom_list");
        case UsageFeature::subtitles: return QStringLiteral("subtitles");
        case UsageFeature::pip: return QStringLiteral("pip");
        case UsageFeature::sleepTimer: return QStringLiteral("sleep_timer");
        case UsageFeature::categoryEdit: return QStringLiteral("category_edit");
        case UsageFeature::live: return QStringLiteral("live");
        case UsageFeature::movie: return QStringLiteral("movie");
        case UsageFeature::series: return QStringLiteral("series");
    }
    return {};
}

QUrl builtInUsageServiceUrl() {
    return usageServiceUrlFrom(QStringLiteral(OXLEN_USAGE_URL));
}

QUrl usageServiceUrlFrom(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Events go out only over TLS: anything else built in means no counter.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return {};
    return url;
}

QString usagePlatformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// One event in flight: its reply and its time limit.
struct UsageCounter::Pending {
    net::HttpReply* reply = nullptr;
    std::unique_ptr<OneShotTimer> limit;
    std::function<void(bool)> done;
    // Stays 0 until the response starts, so a body that ends without a status counts as not
    // delivered.
    int status = 0;
};

UsageCounter::UsageCounter(Setup setup, net::HttpClient& http, LocalStore& store, const Clock& clock, Timers& timers)
    : setup_(std::move(setup)), http_(http), store_(store), clock_(clock), timers_(timers) {
    runningCounter = this;
}

UsageCounter::~UsageCounter() {
    // A newer counter may have taken the place already; it must stay reachable when this one goes.
    if (runningCounter == this) runningCounter = nullptr;
    if (tickTimer_) tickTimer_->disarm();
    for (Pending* pending : std::as_const(pending_)) {
        // Disconnected first, so that deleting the reply cannot call back into finish(). The done
        // callbacks of these requests are dropped without being called.
        pending->reply->disconnect(this);
        delete pending->reply;
        delete pending;
    }
    // The queued deletion from finish() has this object as its context and will not run once it is
    // destroyed, so whatever still waits is freed here.
    qDeleteAll(retired_);
}

UsageCounter* UsageCounter::running() {
    return runningCounter;
}

// ---- Keys ----------------------------------------------------------------------------------

QString UsageCounter::dayKey(const QDateTime& time) {
    return time.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString UsageCounter::monthKey(const QDateTime& time) {
    return time.toUTC().date().toString(QStringLiteral("yyyy-MM"));
}

QString UsageCounter::weekKey(const QDateTime& time) {
    const QDate day = time.toUTC().date();
    // dayOfWeek() is 1 for Monday and 7 for Sunday: a Wednesday (3) goes back two days, a Monday
    // none.
    return day.addDays(-(day.dayOfWeek() - 1)).toString(QStringLiteral("yyyy-MM-dd"));
}

std::int64_t UsageCounter::slotOf(std::int64_t msSinceEpoch) {
    // Whole slots since the epoch: 899999 ms is still slot 2, 900000 ms begins slot 3.
    return msSinceEpoch / kSlotMs;
}

std::optional<QString> UsageCounter::normalizeVersion(const QString& text) {
    // "1.20.3" passes; "1.2", "1.2.3-beta" and "1.2.3456" do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
    return trimmed;
}

// ---- Record --------------------------------------------------------------------------------

void UsageCounter::load() {
    const std::optional<QJsonObject> stored = store_.loadUsageCounter();
    if (!stored) {
        // Starts as true so that a failing check counts as existing data: a first event is rather
        // left out than sent wrongly.
        bool earlierData = true;
        try {
            earlierData = store_.hasStoredUserData();
        } catch (...) {
        }
        // An installation that already holds user data owes no first event.
        if (earlierData) {
            installWeek_.reset();
            firstSent_ = true;
        } else {
            installWeek_ = weekKey(clock_.now());
            firstSent_ = false;
        }
        // Stored at once, before anything is sent: the next start finds a record and does not
        // judge again, by then perhaps with user data present.
        save();
        return;
    }
    installWeek_ = textOf(stored->value(kRecordInstallWeek));
    const QJsonValue firstSent = stored->value(kRecordFirstSent);
    // Only an explicit false still owes the first event. A missing value or one of another type
    // counts as sent.
    firstSent_ = !(firstSent.isBool() && !firstSent.toBool());
    openDay_ = textOf(stored->value(kRecordOpenDay));
    openMonth_ = textOf(stored->value(kRecordOpenMonth));
    openWeek_ = textOf(stored->value(kRecordOpenWeek));
    const QJsonObject features = stored->value(kRecordFeatures).toObject();
    for (auto it = features.begin(); it != features.end(); ++it) {
        if (it.value().isString()) features_.insert(it.key(), it.value().toString());
    }
    const QJsonValue slot = stored->value(kRecordOnlineSlot);
    if (slot.isDouble()) {
        const double number = slot.toDouble();
        // Only a whole number is taken. With 1.5 the slot stays unset, and the next online event
        // is simply sent.
        if (number == double(qint64(number))) onlineSlot_ = qint64(number);
    }
}

void UsageCounter::save() {
    // Written by hand: the record's keys go in their order, which a map would sort.
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    json::writeKey(writer, "v");
    writer.Int(1);
    json::writeString(writer, kRecordInstallWeek);
    if (installWeek_)
        json::writeString(writer, *installWeek_);
    else
        writer.Null();
    json::writeString(writer, kRecordFirstSent);
    writer.Bool(firstSent_);
    // Pointers, so the table refers to the members instead of copying them. An unset day, month or
    // week is left out of the record, while an unset installWeek above is written as null.
    const std::pair<const QString*, const std::optional<QString>*> opens[] = {
        {&kRecordOpenDay, &openDay_}, {&kRecordOpenMonth, &openMonth_}, {&kRecordOpenWeek, &openWeek_}};
    for (const auto& [key, value] : opens) {
        if (!*value) continue;
        json::writeString(writer, *key);
        json::writeString(writer, **value);
    }
    json::writeString(writer, kRecordFeatures);
    writer.StartObject();
    for (auto it = features_.cbegin(); it != features_.cend(); ++it) {
        json::writeString(writer, it.key());
        json::writeString(writer, it.value());
    }
    writer.EndObject();
    if (onlineSlot_) {
        json::writeString(writer, kRecordOnlineSlot);
        writer.Int64(*onlineSlot_);
    }
    writer.EndObject();
    // Preference writes are stored before they return, on this one thread: saves land in the
    // order they were made. A refused one only means an event may be sent again after a restart.
    try {
        store_.saveEncodedUsageCounter(json::toBytes(buffer));
    } catch (...) {
    }
}

void UsageCounter::whenLoaded(std::function<void()> fn) {
    // mark() can come before start() has read the record. Its work waits in the queue, since only
    // the record tells whether the feature was already sent today.
    if (loaded_)
        fn();
    else
        afterLoad_.append(std::move(fn));
}

// ---- Lifecycle -----------------------------------------------------------------------------

void UsageCounter::start(QFuture<void> initialization) {
    if (started_) return;
    started_ = true;
    try {
        load();
    } catch (...) {
    }
    // Set even when load() threw, or the queued features would wait forever. It comes before the
    // loop so that a call made from inside one of them runs directly instead of joining a list
    // that is no longer read.
    loaded_ = true;
    for (auto& fn : std::exchange(afterLoad_, {})) guarded(fn);
    // Only the ticking waits for the initialization; the queued features above have been tried by
    // now.
    thenOn(initialization, this, [this](const QFuture<void>&) {
        guarded([this] {
            observing_ = true;
            std::optional<AppLifecycleState> state;
            if (setup_.lifecycleState) state = setup_.lifecycleState();
            // An unknown state counts as foreground. So does inactive here, although
            // didChangeAppLifecycleState() lets it change nothing: an app that was in front stays
            // so, and a paused one does not start ticking.
            if (!state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive)
                enterForeground();
        });
    });
}

void UsageCounter::didChangeAppLifecycleState(AppLifecycleState state) {
    // Changes before this point are not lost: start() asks for the current state at the moment it
    // begins observing.
    if (!observing_) return;
    switch (state) {
        case AppLifecycleState::resumed: enterForeground(); break;
        case AppLifecycleState::inactive: break;
        case AppLifecycleState::paused:
        case AppLifecycleState::hidden:
        case AppLifecycleState::detached: leaveForeground(); break;
    }
}

void UsageCounter::enterForeground() {
    // A repeated resumed must not tick again, as the timer is already running.
    if (foreground_) return;
    foreground_ = true;
    tick();
}

void UsageCounter::leaveForeground() {
    foreground_ = false;
    // Stops only the ticks. Requests already sent may still finish and be recorded.
    if (tickTimer_) tickTimer_->disarm();
}

void UsageCounter::tick() {
    if (!foreground_) return;
    tryOpen();
    tryOnline();
    if (!tickTimer_) tickTimer_ = timers_.oneShot();
    tickTimer_->disarm();
    // One second after the next slot boundary.
    const std::int64_t now = clock_.nowMs();
    // The second modulo keeps the result between 0 and kSlotMs - 1 for negative times too. At
    // 120000 ms into a slot the timer gets 300000 - 120000 + 1000 = 181000 ms, which lands one
    // second inside the next slot, where tryOnline() sees a new number.
    const std::int64_t intoSlot = ((now % kSlotMs) + kSlotMs) % kSlotMs;
    tickTimer_->arm(int(kSlotMs - intoSlot + 1000), [this] { guarded([this] { tick(); }); });
}

// ---- Events --------------------------------------------------------------------------------

std::optional<QString> UsageCounter::version() {
    if (!versionTaken_) {
        // Set before the call, so that an application version that throws or is malformed is not
        // asked for again. tryOpen() then sends no open event for as long as this counter lives.
        versionTaken_ = true;
        try {
            if (setup_.appVersion) version_ = normalizeVersion(setup_.appVersion());
        } catch (...) {
            version_.reset();
        }
    }
    return version_;
}

QByteArray UsageCounter::openBody(const QDateTime& now) {
    int xtream = 0;
    int m3u = 0;
    bool demo = false;
    try {
        // If the sources cannot be read the counts stay at zero and the event is still sent.
        // Profiles of types other than xtream and m3u are not counted.
        const QList<PlaylistProfile> profiles = setup_.sources ? setup_.sources() : QList<PlaylistProfile>();
        for (const PlaylistProfile& profile : profiles) {
            if (profile.type == PlaylistType::xtream) {
                ++xtream;
            } else if (profile.type == PlaylistType::m3u) {
                // The demo playlist is an m3u profile too, but it is reported as a flag and kept
                // out of the count.
                if (isDemoSourceUrl(profile.endpoint))
                    demo = true;
                else
                    ++m3u;
            }
        }
    } catch (...) {
    }
    const QString month = monthKey(now);
    const QString week = weekKey(now);
    // Compared with the last delivered week, so it is also true when none was ever delivered. It
    // stays true on later tries until one gets through.
    const bool firstWeek = openWeek_ != week;

    json::Buffer buffer;
    json::Writer writer(buffer);
    beginEvent(writer, "open", setup_.platform);
    json::writeKey(writer, "version");
    json::writeString(writer, version_.value_or(QString()));
    json::writeKey(writer, "first");
    writer.Bool(!firstSent_);
    json::writeKey(writer, "firstMonth");
    writer.Bool(openMonth_ != month);
    json::writeKey(writer, "firstWeek");
    writer.Bool(firstWeek);
    if (firstWeek) {
        json::writeKey(writer, "installWeek");
        if (installWeek_)
            json::writeString(writer, *installWeek_);
        else
            writer.Null();
    }
    json::writeKey(writer, "sources");
    writer.StartObject();
    json::writeKey(writer, "xtream");
    // Five or more are all sent as 5, so seven playlists and five look the same.
    writer.Int(std::min(xtream, 5));
    json::writeKey(writer, "m3u");
    writer.Int(std::min(m3u, 5));
    json::writeKey(writer, "demo");
    writer.Bool(demo);
    writer.EndObject();
    writer.EndObject();
    return json::toBytes(buffer);
}

void UsageCounter::tryOpen() {
    const QDateTime now = clock_.now();
    if (openInFlight_ || openDay_ == dayKey(now)) return;
    // Taken before version() and openBody() run. Every way out has to release it again, or no
    // further open event would be sent: the missing version, the exception and the answer each do
    // so.
    openInFlight_ = true;
    try {
        if (!version()) {
            openInFlight_ = false;
            return;
        }
        const QByteArray body = openBody(now);
        // The time of sending is captured, not read again on the answer. An event sent just before
        // midnight UTC and answered after it marks the old day, and the new day still gets its
        // own.
        post(body, [this, now](bool delivered) {
            openInFlight_ = false;
            if (!delivered) return;
            openDay_ = dayKey(now);
            openMonth_ = monthKey(now);
            openWeek_ = weekKey(now);
            firstSent_ = true;
            save();
        });
    } catch (...) {
        openInFlight_ = false;
    }
}

void UsageCounter::tryOnline() {
    const std::int64_t slot = slotOf(clock_.nowMs());
    // Going to the background and back within one slot therefore sends nothing more.
    if (onlineInFlight_ || onlineSlot_ == slot) return;
    onlineInFlight_ = true;
    json::Buffer buffer;
    json::Writer writer(buffer);
    beginEvent(writer, "online", setup_.platform);
    json::writeKey(writer, "watching");
    // True while at least one owner is registered through setWatching(), as of the moment of
    // sending.
    writer.Bool(!watchers_.isEmpty());
    writer.EndObject();
    post(json::toBytes(buffer), [this, slot](bool delivered) {
        onlineInFlight_ = false;
        // A slot that failed is not made up for: the next tick normally falls into the next slot
        // and sends that one.
        if (!delivered) return;
        onlineSlot_ = slot;
        save();
    });
}

void UsageCounter::mark(UsageFeature feature) {
    UsageCounter* counter = runningCounter;
    if (!counter) return;
    const QString key = usageFeatureKey(feature);
    // Inserted before the load as well, so several uses of one feature before start() queue a
    // single try.
    if (counter->featuresInFlight_.contains(key)) return;
    counter->featuresInFlight_.insert(key);
    counter->whenLoaded([counter, key] { counter->tryFeature(key); });
}

void UsageCounter::tryFeature(const QString& key) {
    const QString today = dayKey(clock_.now());
    // A feature never sent gives a null string here, which equals no day key.
    if (features_.value(key) == today) {
        featuresInFlight_.remove(key);
        return;
    }
    json::Buffer buffer;
    json::Writer writer(buffer);
    beginEvent(writer, "feature", setup_.platform);
    json::writeKey(writer, "feature");
    json::writeString(writer, key);
    writer.EndObject();
    post(json::toBytes(buffer), [this, key, today](bool delivered) {
        featuresInFlight_.remove(key);
        // No tick repeats a feature event. After a failure the next use of the feature tries
        // again.
        if (!delivered) return;
        features_.insert(key, today);
        save();
    });
}

void UsageCounter::setWatching(const void* owner, bool watching) {
    UsageCounter* counter = runningCounter;
    if (!counter) return;
    // The owner's address is only an identity and is not dereferenced. Repeating true for one
    // owner counts once, and each owner has to report false itself or the online events go on
    // saying watching.
    if (watching)
        counter->watchers_.insert(owner);
    else
        counter->watchers_.remove(owner);
}

// ---- Transport -----------------------------------------------------------------------------

void UsageCounter::post(const QByteArray& body, std::function<void(bool delivered)> done) {
    QUrl url = setup_.serviceUrl;
    // Replaces whatever path the service address has; only its other parts are kept.
    url.setPath(QStringLiteral("/v1/usage"));
    net::HttpRequest request;
    request.url = url;
    request.maxRedirects = 0;
    auto* pending = new Pending;
    pending->done = std::move(done);
    // Listed before the signals and the time limit are connected, because finish() ignores a
    // request it cannot find in this list.
    pending_.append(pending);
    pending->reply = http_.post(request, body, QByteArrayLiteral("application/json"));
    connect(pending->reply, &net::HttpReply::responseStarted, this,
            [pending](int status, const net::HttpHeaders&, const QUrl&) { pending->status = status; });
    connect(pending->reply, &net::HttpReply::bodyFinished, this,
            [this, pending] { finish(pending, pending->status >= 200 && pending->status <= 299); });
    connect(pending->reply, &net::HttpReply::failed, this,
            [this, pending](const net::TransportError&) { finish(pending, false); });
    pending->limit = timers_.oneShot();
    pending->limit->arm(setup_.requestTimeLimitMs, [this, pending] { finish(pending, false); });
}

void UsageCounter::finish(Pending* pending, bool delivered) {
    // The end of the body, a failure and the time limit can each arrive here. The first one takes
    // the request off the list and later ones return at once, so done is called a single time.
    if (!pending_.removeOne(pending)) return;
    pending->limit->disarm();
    // Disconnected before abort(), so that a signal raised by aborting does not come back here.
    // The reply may be the one emitting right now, which is why it is deleted later.
    pending->reply->disconnect(this);
    pending->reply->abort();
    pending->reply->deleteLater();
    auto done = std::move(pending->done);
    // The time limit may be the caller here: it goes once this turn of the event loop is over.
    retired_.append(pending);
    // Only the first request retired in a turn queues the deletion. A second one before it runs
    // joins the list and is freed by the same call.
    if (retired_.size() == 1) {
        QMetaObject::invokeMethod(
            this, [this] { qDeleteAll(std::exchange(retired_, {})); }, Qt::QueuedConnection);
    }
    // Called last, when the request is out of pending_ and its reply is done with.
    guarded([&] { done(delivered); });
}

std::unique_ptr<UsageCounter> createUsageCounter(UsageCounter::Setup setup, net::HttpClient& http, LocalStore& store,
                                                 const Clock& clock, Timers& timers) {
    if (setup.serviceUrl.isEmpty()) setup.serviceUrl = builtInUsageServiceUrl();
    // Null is a normal result that callers must check, as AppCore does before it adds its
    // observer.
    if (setup.serviceUrl.isEmpty()) return nullptr;
    return std::make_unique<UsageCounter>(std::move(setup), http, store, clock, timers);
}

}  // namespace oxlen
