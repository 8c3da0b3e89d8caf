#include "core/services/stalker/stalker_client.h"

#include "core/net/fetch.h"
#include "core/services/stalker/stalker_client_internal.h"
#include "core/services/stalker/stalker_dates.h"
#include "core/services/stalker/stalker_envelope.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/xtream/source_error.h"
#include "core/util/log.h"
#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"

#include <algorithm>

namespace oxlen {

namespace stalker_internal {

std::exception_ptr authFailure() {
    return std::make_exception_ptr(AuthFailure());
}

QByteArray formEncoded(const StalkerQuery& query) {
    QByteArray out;
    for (const auto& [key, value] : query) {
        if (!out.isEmpty()) out.append('&');
        out.append(encodeQueryComponent(key).toLatin1());
        out.append('=');
        out.append(encodeQueryComponent(value).toLatin1());
    }
    return out;
}

SourceError sourceErrorOfFetch(const net::FetchError& e) {
    using Kind = net::FetchError::Kind;
    switch (e.kind()) {
        case Kind::responseTimeout:
        case Kind::idleTimeout: return SourceError::timeout();
        case Kind::tooLarge: return SourceError::replyTooLarge();
        case Kind::transport: {
            using TKind = net::TransportError::Kind;
            const auto kind = e.transport().kind;
            if (kind == TKind::socket || kind == TKind::networkUnreachable || kind == TKind::tls)
                return SourceError::connectFailed();
            return SourceError::serverUnreachable();
        }
        default: return SourceError::serverUnreachable();
    }
}

// A failure as the caller sees it: StalkerCancelled, the internal auth signal and SourceError
// unchanged, anything else the generic unreachable error.
std::exception_ptr passable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const StalkerCancelled&) {
        return error;
    } catch (const AuthFailure&) {
        return error;
    } catch (const SourceError&) {
        return error;
    } catch (const net::FetchError& e) {
        if (e.kind() == net::FetchError::Kind::cancelled) return stalkerCancelledError();
        return std::make_exception_ptr(sourceErrorOfFetch(e));
    } catch (...) {
        return std::make_exception_ptr(SourceError::serverUnreachable());
    }
}

StalkerJson classified(const StalkerEnvelope& envelope) {
    switch (envelope.outcome) {
        case StalkerEnvelopeOutcome::ok: return envelope.js;
        case StalkerEnvelopeOutcome::authFailure: throw AuthFailure();
        case StalkerEnvelopeOutcome::accountBlocked: throw SourceError::stbAccountBlocked();
        case StalkerEnvelopeOutcome::macRejected: throw SourceError::stbMacRejected();
        case StalkerEnvelopeOutcome::malformed: break;
    }
    throw SourceError::unexpectedReply();
}

bool isEmptyJs(const StalkerJson& js) {
    if (js.isNone()) return true;
    const auto& value = *js.value();
    if (value.is_bool()) return !bool(value);
    if (value.is_string()) return std::string_view(value).empty();
    return false;
}

}  // namespace stalker_internal

using namespace stalker_internal;

QString stalkerTimezoneName(int utcOffsetSeconds) {
    if (utcOffsetSeconds == 0 || utcOffsetSeconds % 3600 != 0) return QStringLiteral("UTC");
    const int hours = utcOffsetSeconds / 3600;
    // The IANA Etc zones count the other way round.
    return hours > 0 ? QStringLiteral("Etc/GMT-%1").arg(hours) : QStringLiteral("Etc/GMT+%1").arg(-hours);
}

QString stalkerCookie(const QString& mac, const QString& timezone) {
    return QStringLiteral("mac=") + encodeUriComponent(mac) + QStringLiteral("; stb_lang=en; timezone=") +
           encodeUriComponent(timezone);
}

StalkerClient::StalkerClient(StalkerAccount account, net::HttpClient& http, Timers& timers, QObject* context,
                             int utcOffsetSeconds, StalkerLimits limits)
    : account_(std::move(account)),
      http_(http),
      timers_(timers),
      context_(context),
      limits_(limits),
      timezone_(stalkerTimezoneName(utcOffsetSeconds)) {
    mac_ = normalizeStalkerMac(account_.mac).value_or(trimmedText(account_.mac));
}

QString StalkerClient::endpointText() const {
    return endpoint_ ? endpoint_->toString(QUrl::FullyEncoded) : QString();
}

net::HttpHeaders StalkerClient::headers(const std::optional<QString>& token) const {
    net::HttpHeaders out;
    out.append({QByteArray("User-Agent"), kStalkerUserAgent.toUtf8()});
    out.append({QByteArray("X-User-Agent"), QByteArray("Model: MAG250; Link: WiFi")});
    out.append({QByteArray("Cookie"), stalkerCookie(mac_, timezone_).toUtf8()});
    if (endpoint_)
        out.append({QByteArray("Referer"), (stalkerPortalDirectory(*endpoint_) + QLatin1String("c/")).toUtf8()});
    out.append({QByteArray("Accept"), QByteArray("*/*")});
    if (token) out.append({QByteArray("Authorization"), "Bearer " + token->toUtf8()});
    return out;
}

QUrl StalkerClient::requestUrl(const QUrl& endpoint, const StalkerQuery& query) {
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(formEncoded(query)), QUrl::TolerantMode);
    url.setFragment(QString());
    return url;
}

void StalkerClient::throwForStatus(int status) {
    if (status >= 200 && status <= 299) return;
    if (status == 403 || status == 429) throw SourceError::throttled(status);
    throw SourceError::httpStatus(status);
}

QFuture<StalkerReply> StalkerClient::send(const QUrl& url, const std::optional<QString>& token,
                                          const std::optional<StalkerCancelScope>& scope) {
    if (scope && scope->cancelled()) return failedFuture<StalkerReply>(stalkerCancelledError());
    net::HttpRequest request;
    request.url = url;
    request.headers = headers(token);
    request.maxRedirects = limits_.maxRedirects;
    // The MAC and the token travel in the headers: never over plain http once the portal is https.
    request.refuseHttpsToHttp = true;

    net::FetchOptions options;
    options.limits.responseTimeout = limits_.timeLimit;
    options.limits.idleTimeout = limits_.timeLimit;
    options.limits.maxBytes = limits_.maxBytes;
    if (scope) options.cancel = scope->token();
    options.failOnHttpStatus = false;
    // A body cut short of its declared length is a broken stream, not a shorter reply.
    options.checkDeclaredLength = true;

    QFuture<net::FetchResult> fetched;
    try {
        fetched = net::fetch(http_, timers_, request, std::move(options), context_);
    } catch (...) {
        return failedFuture<StalkerReply>(passable(std::current_exception()));
    }
    return thenOn(fetched, context_, [](QFuture<net::FetchResult> done) {
        try {
            net::FetchResult result = done.result();
            StalkerReply reply;
            reply.status = result.status;
            if (result.hasBody) reply.body = std::move(result.body);
            if (result.finalUrl.isValid() && !result.finalUrl.isEmpty()) reply.finalUrl = result.finalUrl;
            return readyFuture(std::move(reply));
        } catch (...) {
            const auto error = passable(std::current_exception());
            try {
                std::rethrow_exception(error);
            } catch (const SourceError& e) {
                qCWarning(logStalker) << "portal request failed:" << e.code() << e.statusCode().value_or(0);
            } catch (...) {
            }
            return failedFuture<StalkerReply>(error);
        }
    });
}

QFuture<StalkerJson> StalkerClient::envelope(const QByteArray& body) const {
    if (body.size() <= limits_.eventLoopEnvelopeLimit)
        return attempt([&] { return classified(parseStalkerEnvelope(body)); });
    return thenOn(runOnWorker([body] { return parseStalkerEnvelope(body); }), context_,
                  [](QFuture<StalkerEnvelope> done) { return classified(done.result()); });
}

QFuture<StalkerJson> StalkerClient::data(const QUrl& endpoint, const QString& token, StalkerQuery query,
                                         bool falseIsAuthFailure, const StalkerCancelScope& scope) {
    query.removeIf([](const auto& pair) { return pair.first == QLatin1String("JsHttpRequest"); });
    query.append({QStringLiteral("JsHttpRequest"), QStringLiteral("1-xml")});
    auto self = shared_from_this();
    return thenOn(send(requestUrl(endpoint, query), token, scope), context_,
                  [self, falseIsAuthFailure](QFuture<StalkerReply> done) {
                      const StalkerReply reply = done.result();
                      if (reply.status == 401) throw AuthFailure();
                      throwForStatus(reply.status);
                      return thenOn(self->envelope(reply.body), self->context_,
                                    [falseIsAuthFailure](QFuture<StalkerJson> read) {
                                        StalkerJson js = read.result();
                                        if (falseIsAuthFailure && isEmptyJs(js)) throw AuthFailure();
                                        return js;
                                    });
                  });
}

struct StalkerClient::CallState {
    StalkerQuery query;
    StalkerCancelScope scope;
    bool falseIsAuthFailure = true;
    bool retried = false;
    QPromise<StalkerJson> promise;

    void fail(std::exception_ptr error) {
        promise.setException(std::move(error));
        promise.finish();
    }
};

QFuture<StalkerJson> StalkerClient::call(StalkerQuery query, StalkerCancelScope scope, bool falseIsAuthFailure) {
    auto state = std::make_shared<CallState>();
    state->query = std::move(query);
    state->scope = std::move(scope);
    state->falseIsAuthFailure = falseIsAuthFailure;
    state->promise.start();
    QFuture<StalkerJson> result = state->promise.future();
    callStep(state);
    return result;
}

void StalkerClient::callStep(const std::shared_ptr<CallState>& state) {
    if (state->scope.cancelled()) return state->fail(stalkerCancelledError());
    if (token_) return callAttempt(state);
    auto self = shared_from_this();
    thenOn(authenticate(state->scope), context_, [self, state](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            return state->fail(passable(std::current_exception()));
        }
        self->callAttempt(state);
    });
}

void StalkerClient::callAttempt(const std::shared_ptr<CallState>& state) {
    if (state->scope.cancelled()) return state->fail(stalkerCancelledError());
    const int noted = generation_;
    if (!token_ || !endpoint_) return state->fail(std::make_exception_ptr(SourceError::stbMacRejected()));
    auto self = shared_from_this();
    thenOn(data(*endpoint_, *token_, state->query, state->falseIsAuthFailure, state->scope), context_,
           [self, state, noted](QFuture<StalkerJson> done) {
               try {
                   StalkerJson js = done.result();
                   state->promise.addResult(std::move(js));
                   state->promise.finish();
                   return;
               } catch (const AuthFailure&) {
               } catch (...) {
                   return state->fail(passable(std::current_exception()));
               }
               if (state->retried) return state->fail(std::make_exception_ptr(SourceError::stbMacRejected()));
               state->retried = true;
               std::optional<QFuture<void>> wait;
               if (self->generation_ == noted) {
                   self->token_.reset();
                   wait = self->authenticate(state->scope);
               } else if (self->pendingAuthentication_) {
                   // Someone else re-authenticated already: wait for that run only.
                   wait = stalkerUntilCancelled(*self->pendingAuthentication_, state->scope, self->context_);
               }
               if (!wait) return self->callStep(state);
               thenOn(*wait, self->context_, [self, state](QFuture<void> waited) {
                   try {
                       waited.waitForFinished();
                   } catch (...) {
                       return state->fail(passable(std::current_exception()));
                   }
                   self->callStep(state);
               });
           });
}

QFuture<std::optional<QDateTime>> StalkerClient::expiry(StalkerCancelScope scope) {
    StalkerQuery query{{QStringLiteral("type"), QStringLiteral("account_info")},
                       {QStringLiteral("action"), QStringLiteral("get_main_info")}};
    return thenOn(call(std::move(query), std::move(scope), false), context_,
                  [](QFuture<StalkerJson> done) -> std::optional<QDateTime> {
                      try {
                          return stalkerExpiryOf(done.result());
                      } catch (const StalkerCancelled&) {
                          throw;
                      } catch (...) {
                          return std::nullopt;
                      }
                  });
}

}  // namespace oxlen
