#pragma once

// What the checks of a failed playback found, and the one decision between the causes. The
// decision is pure; the evidence is read from the outcomes of the account check, the portal's
// fresh authentication and the stream probe.

#include "core/net/http_client.h"
#include "core/services/playback/playback_diagnoser.h"
#include "core/services/xtream/xtream_account.h"

#include <QDateTime>
#include <QFuture>
#include <QUrl>

#include <optional>

namespace oxlen {

// The account check's or the portal's answer.
struct AccountEvidence {
    bool rejected = false;                 // the provider refused the credentials
    std::optional<XtreamAccount> account;  // the account's summary
    std::optional<int> httpStatus;         // the status of a failed check
    bool down = false;                     // no answer: unreachable, throttled or cut off by the limit
};

// The stream probe's answer.
struct StreamEvidence {
    bool networkError = false;
    std::optional<int> httpStatus;
};

// The first rule that holds decides; without any evidence the cause is unknown.
PlaybackDiagnosis decidePlaybackIssue(const std::optional<AccountEvidence>& account, PlaybackFailureHint hint,
                                      const QDateTime& now, const std::optional<StreamEvidence>& stream);

// The evidence of a finished account check: its account, a refusal (none), or its SourceError.
// Any other error is rethrown.
AccountEvidence accountCheckEvidence(const QFuture<std::optional<XtreamAccount>>& done);
// The evidence of a finished portal authentication (its expiry when it succeeded). Any error that
// is neither a cancel nor a SourceError is rethrown.
AccountEvidence portalCheckEvidence(const QFuture<std::optional<QDateTime>>& done);

// The headers of one hop of the stream probe: the item's own only to the address's own origin
// (scheme, host and port); elsewhere the User-Agent alone.
net::HttpHeaders probeHopHeaders(const net::HttpHeaders& headers, const QUrl& original, const QUrl& hop);

}  // namespace oxlen
