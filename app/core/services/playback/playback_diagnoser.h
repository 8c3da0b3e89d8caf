#pragma once

// Why a playback failed: the checks the diagnosis card waits for (the connection, then the
// source's account, portal or stream) under one time limit, and the decision between the causes
// (playback_evidence.h). Any error inside is `unknown`, the time limit `serverDown`; never fails
// towards its caller. UI thread only; keeps no state between calls.

#include "core/models/playlist.h"
#include "core/net/http_client.h"
#include "core/services/stalker/stalker_account.h"
#include "core/util/async.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace oxlen {

class Clock;
class ConnectivityProvider;
class LocalStore;
class Timers;
class XtreamService;

enum class PlaybackIssue {
    deviceOffline,
    expired,
    accountDisabled,
    accountRejected,
    connectionLimit,
    serverDown,
    notFound,
    streamRejected,
    unsupported,
    streamDown,
    unknown,
};
QString playbackIssueName(PlaybackIssue issue);

// What the failure category said about the stream.
enum class PlaybackFailureHint { unavailable, unsupported, other };

struct PlaybackDiagnosis {
    PlaybackIssue issue = PlaybackIssue::unknown;
    std::optional<QDateTime> expiry;  // only for expired
    std::optional<int> screenLimit;   // only for connectionLimit
    bool operator==(const PlaybackDiagnosis&) const = default;
    QString toString() const;  // "PlaybackDiagnosis(<issue>)"
};

// An Xtream account (also one found in an M3U source's address).
struct AccountCheckTarget {
    QString endpoint;
    QString username;
    QString password;
};
// A fresh portal authentication; answers the account's expiry.
struct StbCheckTarget {
    std::function<QFuture<std::optional<QDateTime>>(CancelToken cancel)> check;
};
// The item's playable address with the player's request headers.
struct StreamCheckTarget {
    QString url;
    net::HttpHeaders headers;
};
using PlaybackCheckTarget = std::variant<AccountCheckTarget, StbCheckTarget, StreamCheckTarget>;
using PlaybackTargetBuilder = std::function<QFuture<std::optional<PlaybackCheckTarget>>()>;

using PortalCheck = std::function<QFuture<std::optional<QDateTime>>(const StalkerAccount& account, CancelToken cancel)>;
using StreamUrlResolver = std::function<QFuture<QString>()>;

// The check a source allows: the portal with its stored portal and MAC, the Xtream account with
// its stored credentials, an M3U address's Xtream account, else a probe of the item's stream.
// None when the stored secrets are incomplete. `context` carries the continuations.
QFuture<std::optional<PlaybackCheckTarget>> playbackCheckTargetFor(net::HttpHeaders headers,
                                                                   const PlaylistProfile& profile,
                                                                   PortalCheck portalCheck, LocalStore& store,
                                                                   StreamUrlResolver streamUrl, QObject* context);

class PlaybackDiagnoser {
public:
    // Nothing is owned; all outlive the diagnoser. `http` carries the stream probe.
    PlaybackDiagnoser(XtreamService& xtream, ConnectivityProvider& connectivity, const Clock& clock, Timers& timers,
                      net::HttpClient& http, std::chrono::milliseconds limit = std::chrono::seconds(8));
    ~PlaybackDiagnoser();
    PlaybackDiagnoser(const PlaybackDiagnoser&) = delete;
    PlaybackDiagnoser& operator=(const PlaybackDiagnoser&) = delete;

    QFuture<PlaybackDiagnosis> diagnose(PlaybackFailureHint hint, PlaybackTargetBuilder target);

private:
    struct Run;
    void check(const std::shared_ptr<Run>& run, const PlaybackCheckTarget& target);
    void probeStream(const std::shared_ptr<Run>& run, const StreamCheckTarget& target);
    void decide(const std::shared_ptr<Run>& run);

    XtreamService& xtream_;
    ConnectivityProvider& connectivity_;
    const Clock& clock_;
    Timers& timers_;
    net::HttpClient& http_;
    std::chrono::milliseconds limit_;
    std::unique_ptr<QObject> context_;
};

}  // namespace oxlen
