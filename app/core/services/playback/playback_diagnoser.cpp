/*
 * Finds the cause of a failed playback by running checks one after another: the device's
 * connection, then a target built by the caller, then one account, portal or stream check whose
 * evidence decidePlaybackIssue turns into a cause. A shared Run carries the state of one diagnosis
 * through the continuations, and its answer ends the chain. The time limit can answer between two
 * steps, so the continuations look at the answered flag before they go on. Exceptions caught along
 * the way become an answer too, so the caller's future still gets a result.
 */
#include "core/services/playback/playback_diagnoser.h"

#include "core/net/connectivity.h"
#include "core/services/playback/playback_evidence.h"
#include "core/services/playback/stream_probe.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/xtream_service.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QPointer>
#include <QPromise>

namespace oxlen {

// The switch has no default, so a compiler can warn when a new enumerator lacks a name; the last
// return covers a value outside the enum.
QString playbackIssueName(PlaybackIssue issue) {
    switch (issue) {
        case PlaybackIssue::deviceOffline: return QStringLiteral("deviceOffline");
        case PlaybackIssue::expired: return QStringLiteral("expired");
        case PlaybackIssue::accountDisabled: return QStringLiteral("accountDisabled");
        case PlaybackIssue::accountRejected: return QStringLiteral("accountRejected");
        case PlaybackIssue::connectionLimit: return QStringLiteral("connectionLimit");
        case PlaybackIssue::serverDown: return QStringLiteral("serverDown");
        case PlaybackIssue::notFound: return QStringLiteral("notFound");
        case PlaybackIssue::streamRejected: return QStringLiteral("streamRejected");
        case PlaybackIssue::unsupported: return QStringLiteral("unsupported");
        case PlaybackIssue::streamDown: return QStringLiteral("streamDown");
        case PlaybackIssue::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

// Leaves out expiry and screenLimit, so two diagnoses that compare unequal can print the same
// text.
QString PlaybackDiagnosis::toString() const {
    return QStringLiteral("PlaybackDiagnosis(") + playbackIssueName(issue) + u')';
}

QFuture<std::optional<PlaybackCheckTarget>> playbackCheckTargetFor(net::HttpHeaders headers,
                                                                   const PlaylistProfile& profile,
                                                                   PortalCheck portalCheck, LocalStore& store,
                                                                   StreamUrlResolver streamUrl, QObject* context) {
    using Target = std::optional<PlaybackCheckTarget>;
    switch (profile.type) {
        case PlaylistType::stb:
            // Only the stored credentials are read here. The portal call is wrapped in a closure
            // that check() runs later with the run's own cancel token.
            return thenOn(store.stbCredentials(profile.id), context,
                          [portalCheck = std::move(portalCheck)](QFuture<StbCredentials> done) -> Target {
                              const StbCredentials stored = done.result();
                              // Without both values no authentication can be tried; the empty
                              // target ends as unknown in diagnose().
                              if (stored.portal.isEmpty() || stored.mac.isEmpty()) return std::nullopt;
                              const StalkerAccount account{stored.portal, stored.mac};
                              return StbCheckTarget{[portalCheck, account](CancelToken cancel) {
                                  return portalCheck(account, std::move(cancel));
                              }};
                          });
        case PlaylistType::xtream:
            return thenOn(store.credentials(profile.id), context,
                          [endpoint = profile.endpoint](QFuture<SourceCredentials> done) -> Target {
                              const SourceCredentials stored = done.result();
                              if (stored.username.isEmpty() || stored.password.isEmpty()) return std::nullopt;
                              return AccountCheckTarget{endpoint, stored.username, stored.password};
                          });
        case PlaylistType::m3u: break;
    }
    return thenOn(
        store.loadM3uEndpoint(profile.id), context,
        [endpoint = profile.endpoint, headers = std::move(headers), streamUrl = std::move(streamUrl),
         context](QFuture<std::optional<QString>> done) -> QFuture<Target> {
            // The stored address goes first; the profile's endpoint is used only when none is
            // stored.
            const QString address = done.result().value_or(endpoint);
            // An address that carries an account is checked through that account, and the stream
            // address is then not resolved at all.
            if (const auto account = m3uCredentials(address))
                return readyFuture<Target>(AccountCheckTarget{account->server, account->username, account->password});
            // The continuation returns a future of its own here, so the caller's future completes
            // only after the stream address is resolved.
            return thenOn(streamUrl(), context, [headers](QFuture<QString> url) -> Target {
                return StreamCheckTarget{url.result(), headers};
            });
        });
}

// One diagnosis: its answer is given once, by whichever ends first, the checks or the limit.
struct PlaybackDiagnoser::Run {
    QPromise<PlaybackDiagnosis> promise;
    CancelToken cancel;
    PlaybackFailureHint hint = PlaybackFailureHint::other;
    // Set once the target is known, just before the check starts; the account's expiry is compared
    // with it.
    QDateTime now;
    // A run fills at most one of the two evidences, because check() takes a single branch. With
    // both empty the decision is unknown.
    std::optional<AccountEvidence> account;
    std::optional<StreamEvidence> stream;
    std::unique_ptr<OneShotTimer> deadline;
    std::unique_ptr<StreamProbe> probe;
    bool answered = false;

    void answer(PlaybackDiagnosis diagnosis) {
        if (answered) return;
        // Set before the calls below, so that an answer arriving from within one of them returns
        // at once and the promise gets a single result.
        answered = true;
        if (deadline) deadline->disarm();
        // Goes on a later turn: the answer may come from within the probe's own signal.
        if (probe) probe->abort();
        promise.addResult(std::move(diagnosis));
        promise.finish();
    }
    void answer(PlaybackIssue issue) { answer(PlaybackDiagnosis{issue}); }
};

PlaybackDiagnoser::PlaybackDiagnoser(XtreamService& xtream, ConnectivityProvider& connectivity, const Clock& clock,
                                     Timers& timers, net::HttpClient& http, std::chrono::milliseconds limit)
    : xtream_(xtream),
      connectivity_(connectivity),
      clock_(clock),
      timers_(timers),
      http_(http),
      limit_(limit),
      context_(std::make_unique<QObject>()) {}

PlaybackDiagnoser::~PlaybackDiagnoser() = default;

QFuture<PlaybackDiagnosis> PlaybackDiagnoser::diagnose(PlaybackFailureHint hint, PlaybackTargetBuilder target) {
    auto run = std::make_shared<Run>();
    run->hint = hint;
    run->promise.start();
    QFuture<PlaybackDiagnosis> result = run->promise.future();
    // Armed before the first check, so the connection check, the target builder and the chosen
    // check share one limit: 8000 ms in total by default, not for each step.
    run->deadline = timers_.oneShot();
    // Weak: the checks in flight keep the run alive, the timer must not.
    run->deadline->arm(int(limit_.count()), [weak = std::weak_ptr<Run>(run)] {
        const auto late = weak.lock();
        if (!late) return;
        // The cancel asks the check in flight to stop; a result that still comes after the answer
        // finds the run answered and is dropped.
        late->cancel.cancel();
        late->answer(PlaybackIssue::serverDown);
    });
    QObject* context = context_.get();
    // The connection first; an unanswered check counts as online.
    QFuture<bool> offline;
    // A throw while starting the check becomes a ready "not offline", so the chain below runs the
    // same way as after a normal answer. A failure carried by the future itself is caught in the
    // continuation.
    try {
        offline = isDeviceOffline(connectivity_, context);
    } catch (...) {
        offline = readyFuture(false);
    }
    thenOn(offline, context, [this, run, target = std::move(target), context](QFuture<bool> checked) {
        if (run->answered) return;
        bool isOffline = false;
        try {
            isOffline = checked.result();
        } catch (...) {
            isOffline = false;
        }
        if (isOffline) return run->answer(PlaybackIssue::deviceOffline);
        QFuture<std::optional<PlaybackCheckTarget>> built;
        try {
            // Without a builder the target is empty, which takes the same path as incomplete
            // credentials and ends as unknown.
            built = target ? target() : readyFuture<std::optional<PlaybackCheckTarget>>(std::nullopt);
        } catch (...) {
            run->answer(PlaybackIssue::unknown);
            return;
        }
        thenOn(built, context, [this, run](QFuture<std::optional<PlaybackCheckTarget>> done) {
            if (run->answered) return;
            // A cancelled token means the time ran out, so the answer is the one the deadline
            // gives.
            if (run->cancel.isCancelled()) return run->answer(PlaybackIssue::serverDown);
            std::optional<PlaybackCheckTarget> found;
            try {
                found = done.result();
            } catch (...) {
                return run->answer(PlaybackIssue::unknown);
            }
            if (!found) return run->answer(PlaybackIssue::unknown);
            run->now = clock_.now();
            check(run, *found);
        });
    });
    return result;
}

// Starts the one check that fits the target's type. The outer try catches what is thrown while a
// check is being started; the continuations run later and need their own.
void PlaybackDiagnoser::check(const std::shared_ptr<Run>& run, const PlaybackCheckTarget& target) {
    QObject* context = context_.get();
    try {
        if (const auto* account = std::get_if<AccountCheckTarget>(&target)) {
            // The run's token goes along so that the deadline can stop the request.
            thenOn(xtream_.checkAccount(run->cancel, account->endpoint, account->username, account->password), context,
                   [this, run](QFuture<std::optional<XtreamAccount>> done) {
                       if (run->answered) return;
                       try {
                           // Throws again for errors that are no SourceError; these say nothing
                           // about the account and end as unknown.
                           run->account = accountCheckEvidence(done);
                       } catch (...) {
                           return run->answer(PlaybackIssue::unknown);
                       }
                       decide(run);
                   });
        } else if (const auto* portal = std::get_if<StbCheckTarget>(&target)) {
            // Calling an empty std::function would throw, so this case is answered directly.
            if (!portal->check) return run->answer(PlaybackIssue::unknown);
            thenOn(portal->check(run->cancel), context, [this, run](QFuture<std::optional<QDateTime>> done) {
                if (run->answered) return;
                try {
                    run->account = portalCheckEvidence(done);
                } catch (...) {
                    return run->answer(PlaybackIssue::unknown);
                }
                decide(run);
            });
        } else {
            probeStream(run, std::get<StreamCheckTarget>(target));
        }
    } catch (...) {
        run->answer(PlaybackIssue::unknown);
    }
}

void PlaybackDiagnoser::probeStream(const std::shared_ptr<Run>& run, const StreamCheckTarget& target) {
    const QUrl url(target.url);
    const QString scheme = url.scheme().toLower();
    // Not a web address (a local file among them): nothing to probe.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return decide(run);
    // The probe's answer keeps the run alive until it comes; the run's answer (the limit's among
    // them) aborts the probe, which lets go of it.
    run->probe =
        std::make_unique<StreamProbe>(http_, url, target.headers, [this, run](std::optional<StreamEvidence> found) {
            if (run->answered) return;
            run->stream = found;
            decide(run);
        });
}

// The common end of the three checks: whatever evidence the run holds by now is weighed together
// with the hint and the time.
void PlaybackDiagnoser::decide(const std::shared_ptr<Run>& run) {
    if (run->answered) return;
    try {
        run->answer(decidePlaybackIssue(run->account, run->hint, run->now, run->stream));
    } catch (...) {
        run->answer(PlaybackIssue::unknown);
    }
}

}  // namespace oxlen
