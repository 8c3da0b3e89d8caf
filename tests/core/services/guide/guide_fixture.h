/*
 * Replaces the surroundings of a TvGuideService: a host holds the current source, a loader records
 * short-EPG requests as calls, and a manual clock gives the times. A test sets the source, builds
 * the service on host() and loader(), asks for programmes and then finishes the recorded calls by
 * index. The closures capture the fakes by address and read their fields when called, so a test
 * can change the fields later, but both fakes must stay in place and outlive the service.
 */
#pragma once

// The pieces a TvGuideService test plugs in: a clock the test sets, a host whose source the
// test switches, and a short-EPG loader whose requests the test answers one by one.

#include "core/services/guide/tv_guide_service.h"
#include "support/manual_time.h"

#include "support/futures.h"
#include "support/items.h"

#include <QDateTime>
#include <QPromise>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace oxlen::test {

// 15 March 2024, 12:00 UTC.
inline constexpr std::int64_t kT0 = 1710504000000;
inline constexpr std::int64_t kMinute = 60'000;

// Reads the clock at the call, so the same m means a later moment once the clock has moved. A
// negative m lies in the past.
inline QDateTime minutes(const ManualClock& clock, int m) {
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs() + m * kMinute);
}

struct FakeHost {
    std::optional<TvGuideSourceRef> ref;
    std::optional<TvGuideSource> source;
    int sourceLoads = 0;
    MediaList live;
    QString supportDirectory;
    ChangeNotifier changes;

    // Gives ref and source the same profile, generation and kind; a test that needs a mismatch
    // edits one of them afterwards. Listeners hear nothing until announce().
    void use(const QString& profileId, qint64 generation, TvGuideSourceKind kind, const QString& m3uUrl = {}) {
        ref = TvGuideSourceRef{profileId, generation, kind};
        source = TvGuideSource{profileId,
                               generation,
                               kind,
                               QStringLiteral("http://panel.example"),
                               QStringLiteral("user"),
                               QStringLiteral("secret"),
                               m3uUrl};
    }
    // The controller announces a change; the service looks at its source again.
    void announce() { changes.notifyListeners(); }

    TvGuideHost host() {
        TvGuideHost h;
        h.sourceRef = [this] { return ref; };
        h.loadSource = [this] {
            // Counts loads that yield no source too, which lets a test tell a remembered result
            // from a repeated load.
            ++sourceLoads;
            return readyFuture(source);
        };
        h.liveItems = [this] { return live; };
        h.changes = &changes;
        h.supportDirectory = [this] { return supportDirectory; };
        return h;
    }
};

// Aborted short-EPG requests fail like the client's cancelled requests do.
struct ShortEpgAborted : std::exception {
    const char* what() const noexcept override { return "aborted"; }
};

class FakeShortEpg {
public:
    struct Call {
        QString streamId;
        int limit = 0;
        QString sourceKey;
        std::shared_ptr<QPromise<QList<XtreamEpgListing>>> promise;
        bool aborted = false;
        bool done = false;
    };

    ShortEpgLoader loader() {
        return [this](const TvGuideSource& source, const QString& streamId, int limit, CancelToken cancel) {
            auto call = std::make_shared<Call>();
            call->streamId = streamId;
            call->limit = limit;
            call->sourceKey = source.key();
            call->promise = std::make_shared<QPromise<QList<XtreamEpgListing>>>();
            call->promise->start();
            // The cancel callback must not keep the call alive: after a test clears `calls`,
            // lock() yields null and a late cancel does nothing. The done check stops it from
            // finishing an answered promise twice.
            std::weak_ptr<Call> weak = call;
            cancel.onCancel([weak] {
                if (auto c = weak.lock(); c && !c->done) {
                    c->aborted = c->done = true;
                    c->promise->setException(std::make_exception_ptr(ShortEpgAborted()));
                    c->promise->finish();
                }
            });
            calls.push_back(call);
            return call->promise->future();
        };
    }

    // Answers a call with programmes of the given [start, end) minutes from `clock`'s now.
    void answer(size_t index, const ManualClock& clock, std::vector<std::pair<int, int>> spans) {
        Call& call = *calls.at(index);
        ASSERT_FALSE(call.done) << "call " << index << " is answered already";
        QList<XtreamEpgListing> listings;
        // A span {30, 60} with the clock at 12:00 becomes "P30" from 12:30 to 13:00, so expected
        // titles show the start minute.
        for (const auto& [from, to] : spans)
            listings.append({QStringLiteral("P%1").arg(from), minutes(clock, from), minutes(clock, to), QString()});
        // Set before finish(), so that a cancel coming out of a continuation finds the call
        // closed.
        call.done = true;
        call.promise->addResult(listings);
        call.promise->finish();
    }
    void fail(size_t index) {
        Call& call = *calls.at(index);
        call.done = true;
        call.promise->setException(std::make_exception_ptr(std::runtime_error("server unreachable")));
        call.promise->finish();
    }
    QStringList streamIds() const {
        QStringList ids;
        for (const auto& c : calls) ids << c->streamId;
        return ids;
    }

    std::vector<std::shared_ptr<Call>> calls;
};

inline MediaItem liveItem(const QString& id, const QString& name = QStringLiteral("Kanal")) {
    return MediaItem(itemData(id, MediaKind::live, {.name = name}));
}

// The answer of a request once it has finished.
inline TvAnswer answerOf(const QFuture<TvAnswer>& future) {
    return await(future);
}

inline QStringList titles(const TvAnswer& answer) {
    QStringList out;
    // Keeps "no answer" apart from an answer with an empty list, which gives no titles at all.
    if (!answer) return {QStringLiteral("<none>")};
    for (const TvProgram& p : *answer) out << p.title;
    return out;
}

}  // namespace oxlen::test
