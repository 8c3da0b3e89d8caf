/*
 * Turns the outcomes of the account and portal checks into evidence and weighs it, with the
 * stream's, in a fixed order of rules. Both checks fill the same AccountEvidence, a portal's
 * answer being dressed as an account summary, so one decision serves them both. It also picks the
 * headers that a hop of the stream probe may carry.
 */
#include "core/services/playback/playback_evidence.h"

#include "core/services/stalker/stalker_cancel.h"
#include "core/services/xtream/source_error.h"

namespace oxlen {

namespace {

bool within(const std::optional<int>& status, int low, int high) {
    return status && *status >= low && *status <= high;
}
bool oneOf(const std::optional<int>& status, int a, int b) {
    return status && (*status == a || *status == b);
}

int defaultPort(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

}  // namespace

PlaybackDiagnosis decidePlaybackIssue(const std::optional<AccountEvidence>& account, PlaybackFailureHint hint,
                                      const QDateTime& now, const std::optional<StreamEvidence>& stream) {
    // Stays null unless the check brought an account, so the rules below that need a summary are
    // skipped after a failed check.
    const XtreamAccount* summary = account && account->account ? &*account->account : nullptr;
    if (summary) {
        const QString status = summary->status.trimmed().toLower();
        const bool past = summary->expDate && summary->expDate->isValid() && *summary->expDate < now;
        if (status == u"expired" || past) {
            PlaybackDiagnosis expired{PlaybackIssue::expired};
            // A provider may say "expired" while the date is absent or still ahead; the expiry is
            // then left empty.
            if (past) expired.expiry = summary->expDate;
            return expired;
        }
        if (status == u"banned" || status == u"disabled") return {PlaybackIssue::accountDisabled};
    }
    const std::optional<int> accountStatus = account ? account->httpStatus : std::nullopt;
    if (account && (account->rejected || oneOf(accountStatus, 401, 403))) return {PlaybackIssue::accountRejected};
    // A missing or zero maximum means no known limit, and a missing active count is taken as 0.
    // With 1 of 1 in use the cause is the limit, with a screenLimit of 1; with 1 of 2 the rules go
    // on.
    if (summary && summary->maxConnections.value_or(0) > 0 &&
        summary->activeConnections.value_or(0) >= *summary->maxConnections) {
        PlaybackDiagnosis limit{PlaybackIssue::connectionLimit};
        limit.screenLimit = int(*summary->maxConnections);
        return limit;
    }
    if (account && account->down) return {PlaybackIssue::serverDown};
    if (within(accountStatus, 500, 599)) return {PlaybackIssue::serverDown};
    const std::optional<int> streamStatus = stream ? stream->httpStatus : std::nullopt;
    if (stream && stream->networkError) return {PlaybackIssue::serverDown};
    if (within(streamStatus, 500, 599)) return {PlaybackIssue::serverDown};
    if (oneOf(streamStatus, 404, 410)) return {PlaybackIssue::notFound};
    // The hint counts only when the account has answered and passed the rules above; without a
    // summary it changes nothing.
    if (summary && hint == PlaybackFailureHint::unavailable) return {PlaybackIssue::notFound};
    if (oneOf(streamStatus, 401, 403)) return {PlaybackIssue::streamRejected};
    if (summary && hint == PlaybackFailureHint::unsupported) return {PlaybackIssue::unsupported};
    // The account answered and shows no fault, so the stream itself is left as the cause.
    if (summary) return {PlaybackIssue::streamDown};
    return {PlaybackIssue::unknown};
}

AccountEvidence accountCheckEvidence(const QFuture<std::optional<XtreamAccount>>& done) {
    AccountEvidence evidence;
    try {
        std::optional<XtreamAccount> account = done.result();
        if (account) {
            evidence.account = std::move(account);
        } else {
            evidence.rejected = true;
        }
    } catch (const SourceError& error) {
        // An error with neither a status nor the retryable mark leaves the evidence empty, which
        // the decision reads as unknown.
        if (error.statusCode()) {
            evidence.httpStatus = error.statusCode();
        } else if (error.retryable()) {
            evidence.down = true;
        }
    }
    return evidence;
}

AccountEvidence portalCheckEvidence(const QFuture<std::optional<QDateTime>>& done) {
    AccountEvidence evidence;
    try {
        XtreamAccount summary;
        // A success without an expiry still yields a summary, so the rules that need an answering
        // account apply.
        summary.expDate = done.result();
        evidence.account = summary;
    } catch (const StalkerCancelled&) {
        // The same outcome as the time limit gives, since down is decided as serverDown.
        evidence.down = true;
    } catch (const SourceError& error) {
        if (error.code() == u"sourceStbMacRejected") {
            evidence.rejected = true;
        } else if (error.code() == u"sourceStbAccountBlocked") {
            XtreamAccount blocked;
            // This status leads the decision to accountDisabled.
            blocked.status = QStringLiteral("disabled");
            evidence.account = blocked;
        } else if (error.detail() == SourceErrorDetail::throttled) {
            // Tested before the status, so throttling counts as down whatever status comes with
            // it.
            evidence.down = true;
        } else if (!error.statusCode()) {
            evidence.down = error.code() == u"sourceServerUnreachable" && error.retryable();
        } else {
            evidence.httpStatus = error.statusCode();
        }
    }
    return evidence;
}

net::HttpHeaders probeHopHeaders(const net::HttpHeaders& headers, const QUrl& original, const QUrl& hop) {
    if (sameOrigin(original, hop)) return headers;
    net::HttpHeaders agent;
    // Headers meant for the original host, such as Cookie or Authorization, are not passed on to
    // another origin.
    for (const auto& header : headers)
        if (header.first.compare("user-agent", Qt::CaseInsensitive) == 0) agent.append(header);
    return agent;
}

}  // namespace oxlen
