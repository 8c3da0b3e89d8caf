#pragma once

// The client of one portal session, posing as a MAG250 set-top box: the single GET with the
// box's headers and limits, the reply envelope, the mapping of statuses and refusals to
// SourceError, the call with its one re-authentication, and (stalker_auth.cpp) endpoint
// discovery, handshake, profile and the one shared authentication. The token and the resolved
// endpoint live only in memory. Everything runs on the thread of `context`.

#include "core/net/http_client.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_cancel.h"
#include "core/services/stalker/stalker_json.h"
#include "core/util/timers.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace oxlen {

using StalkerQuery = QList<QPair<QString, QString>>;

struct StalkerLimits {
    std::chrono::milliseconds timeLimit{25000};  // to the response, and between body chunks
    qint64 maxBytes = 52'428'800;                // a body of exactly this size is accepted
    qint64 eventLoopEnvelopeLimit = 102'400;     // longer bodies are read on a worker
    int maxRedirects = 5;
};

// One reply: the body of a 2xx reply (empty otherwise), the address after redirects.
struct StalkerReply {
    QByteArray body;
    std::optional<QUrl> finalUrl;
    int status = 0;
};

// The set-top box's identity.
inline const QString kStalkerUserAgent = QStringLiteral(
    "Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 "
    "Safari/533.3");

// Six upper-case hex pairs joined by ":", or nothing when the text is no MAC address.
std::optional<QString> normalizeStalkerMac(const QString& text);
// The candidate endpoint URLs of a typed portal address, or nothing for an unusable one.
std::optional<QList<QUrl>> stalkerEndpointCandidates(const QString& portal);
// The get_profile reply when the account may be used; throws the MAC-rejected or
// account-blocked SourceError otherwise.
StalkerJson checkStalkerProfile(const StalkerJson& js);
// "Etc/GMT-3" for a local offset of +3 h, "UTC" for 0 and offsets that are no whole hours.
QString stalkerTimezoneName(int utcOffsetSeconds);
QString stalkerCookie(const QString& mac, const QString& timezone);
// The box's serial number: 13 upper-case hex digits from the MAC.
QString stalkerSerial(const QString& mac);

class StalkerClient : public std::enable_shared_from_this<StalkerClient> {
public:
    // `utcOffsetSeconds`: the local offset from UTC at the moment the client is made.
    // `timers` run the time limits of every request.
    StalkerClient(StalkerAccount account, net::HttpClient& http, Timers& timers, QObject* context, int utcOffsetSeconds,
                  StalkerLimits limits = {});
    StalkerClient(const StalkerClient&) = delete;
    StalkerClient& operator=(const StalkerClient&) = delete;

    // The `js` of one authenticated portal call. An auth refusal (401, a plain "authorization
    // failed", or an empty js with falseIsAuthFailure) re-authenticates once and sends again.
    // Fails with SourceError or StalkerCancelled.
    QFuture<StalkerJson> call(StalkerQuery query, StalkerCancelScope scope, bool falseIsAuthFailure = true);
    // Authenticates when no token is held.
    QFuture<void> connect(StalkerCancelScope scope);
    // A fresh authentication, unless one completed while waiting for a running one.
    QFuture<void> reconnect(StalkerCancelScope scope);
    // The account's expiry from account_info, or nothing (also on any failure but cancellation).
    QFuture<std::optional<QDateTime>> expiry(StalkerCancelScope scope);
    bool matches(const StalkerAccount& account) const;

    // The candidates in trial order; throws the invalid-address or credentials SourceError.
    static QList<QUrl> endpointCandidates(const QString& portal);

    const StalkerAccount& account() const { return account_; }
    const QString& mac() const { return mac_; }
    const QString& timezone() const { return timezone_; }
    const std::optional<QUrl>& endpoint() const { return endpoint_; }
    // The endpoint's text form; empty before discovery.
    QString endpointText() const;
    bool hasToken() const { return token_.has_value(); }
    int generation() const { return generation_; }
    const StalkerLimits& limits() const { return limits_; }
    QObject* context() const { return context_; }

    // The request headers, in order.
    net::HttpHeaders headers(const std::optional<QString>& token) const;
    // One GET; never fails for an HTTP status (a non-2xx body is not read).
    QFuture<StalkerReply> send(const QUrl& url, const std::optional<QString>& token,
                               const std::optional<StalkerCancelScope>& scope);
    // The js of a reply body; throws (in the future) the refusal's error. Large bodies are read
    // on a worker.
    QFuture<StalkerJson> envelope(const QByteArray& body) const;
    // The address of a request: the endpoint with exactly this query.
    static QUrl requestUrl(const QUrl& endpoint, const StalkerQuery& query);
    // Throws the throttled or HTTP status error for a status outside 200..299.
    static void throwForStatus(int status);

private:
    struct Handshake {
        QUrl endpoint;
        std::optional<QString> token;
    };
    struct CallState;

    QFuture<StalkerJson> data(const QUrl& endpoint, const QString& token, StalkerQuery query, bool falseIsAuthFailure,
                              const StalkerCancelScope& scope);
    void callStep(const std::shared_ptr<CallState>& state);
    void callAttempt(const std::shared_ptr<CallState>& state);

    QFuture<void> sharedAuthentication();
    QFuture<void> authenticate(const StalkerCancelScope& scope);
    QFuture<void> runAuthentication();
    QFuture<Handshake> discover();
    QFuture<std::optional<QString>> handshakeAt(const QUrl& endpoint);
    QFuture<Handshake> handshakeRequest(const QUrl& candidate);
    QFuture<StalkerJson> getProfile(const QUrl& endpoint, const QString& token);

    StalkerAccount account_;
    net::HttpClient& http_;
    Timers& timers_;
    QObject* context_;
    StalkerLimits limits_;
    QString timezone_;
    QString mac_;
    std::optional<QUrl> endpoint_;
    std::optional<QString> token_;
    int generation_ = 0;
    std::optional<QFuture<void>> pendingAuthentication_;
    quint64 authenticationRuns_ = 0;
};

}  // namespace oxlen
