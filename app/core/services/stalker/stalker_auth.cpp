// Endpoint discovery, handshake, profile and the one shared authentication of a StalkerClient.

#include "core/services/catalog/stable_hash.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_client_internal.h"
#include "core/services/stalker/stalker_fields.h"
#include "core/services/xtream/xtream_fields.h"
#include "core/util/log.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QRegularExpression>

namespace oxlen {

using namespace stalker_internal;

namespace {

QString reducedText(const UriParts& parts, const QString& path) {
    QString out = parts.scheme + QLatin1String("://");
    if (parts.host.contains(u':') && !parts.host.startsWith(u'['))
        out += u'[' + parts.host + u']';
    else
        out += parts.host;
    if (parts.port) out += u':' + QString::number(*parts.port);
    return out + path;
}

// Scheme, host, a port other than the default, and the path: no user, query or fragment.
QUrl reducedEndpoint(const QUrl& url) {
    QUrl out;
    out.setScheme(url.scheme().toLower());
    out.setHost(url.host(QUrl::FullyEncoded), QUrl::TolerantMode);
    const int port = url.port();
    const int defaultPort = out.scheme() == QLatin1String("https")  ? 443
                            : out.scheme() == QLatin1String("http") ? 80
                                                                    : -1;
    if (port >= 0 && port != defaultPort) out.setPort(port);
    out.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    return out;
}

StalkerQuery profileQuery(const QString& mac) {
    return {
        {QStringLiteral("type"), QStringLiteral("stb")},
        {QStringLiteral("action"), QStringLiteral("get_profile")},
        {QStringLiteral("hd"), QStringLiteral("1")},
        {QStringLiteral("ver"),
         QStringLiteral("ImageDescription: 0.2.18-r23-250; ImageDate: Thu Sep 13 11:31:16 EEST 2018; PORTAL version: "
                        "5.6.2; API Version: JS API version: 343; STB API version: 146; Player Engine version: 0x58c")},
        {QStringLiteral("num_banks"), QStringLiteral("2")},
        {QStringLiteral("sn"), stalkerSerial(mac)},
        {QStringLiteral("stb_type"), QStringLiteral("MAG250")},
        {QStringLiteral("client_type"), QStringLiteral("STB")},
        {QStringLiteral("image_version"), QStringLiteral("218")},
        {QStringLiteral("video_out"), QStringLiteral("hdmi")},
        {QStringLiteral("device_id"), QString()},
        {QStringLiteral("device_id2"), QString()},
        {QStringLiteral("signature"), QString()},
        {QStringLiteral("auth_second_step"), QStringLiteral("0")},
        {QStringLiteral("hw_version"), QStringLiteral("1.7-BD-00")},
        {QStringLiteral("not_valid_token"), QStringLiteral("0")},
        {QStringLiteral("prehash"), QStringLiteral("0")},
        {QStringLiteral("JsHttpRequest"), QStringLiteral("1-xml")},
    };
}

void rethrow(QFuture<void> done) {
    done.waitForFinished();
}

}  // namespace

std::optional<QString> normalizeStalkerMac(const QString& text) {
    // Separators are any white space (no-break and wide spaces included), colons, full stops and
    // hyphens, wherever they stand.
    static const QRegularExpression twelveHex(QStringLiteral("^[0-9A-Fa-f]{12}\\z"));
    QString digits;
    for (const QChar c : trimmedView(text)) {
        const char16_t u = c.unicode();
        if (!isEcmaSpace(u) && u != u':' && u != u'.' && u != u'-') digits += c;
    }
    if (!twelveHex.match(digits).hasMatch()) return std::nullopt;
    digits = digits.toUpper();
    QString out;
    for (int i = 0; i < 12; i += 2) {
        if (i) out += u':';
        out += QStringView(digits).mid(i, 2);
    }
    return out;
}

QList<QUrl> StalkerClient::endpointCandidates(const QString& portal) {
    static const QRegularExpression schemeStart(QStringLiteral("^[a-z][a-z0-9+.\\-]*://"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexPage(QStringLiteral("/index\\.html?\\z"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString text = trimmedText(portal);
    if (!schemeStart.match(text).hasMatch()) text.prepend(QLatin1String("http://"));
    const auto uri = UriReference::parse(text);
    if (!uri || !uri->hasAuthority()) throw SourceError::invalidPortal();
    const UriParts parts = uri->normalized();
    if (parts.host.isEmpty() || (parts.scheme != QLatin1String("http") && parts.scheme != QLatin1String("https")))
        throw SourceError::invalidPortal();
    if (!parts.userInfo.isEmpty() || !uri->userInfo().isEmpty()) throw SourceError::portalHasCredentials();

    QList<QUrl> out;
    auto add = [&](const QString& path) {
        const QUrl url(reducedText(parts, path), QUrl::TolerantMode);
        if (!url.isValid()) throw SourceError::invalidPortal();
        if (!out.contains(url)) out.append(url);
    };
    QString path = parts.path;
    if (path.endsWith(QLatin1String(".php"), Qt::CaseInsensitive)) {
        add(path);
        path = path.left(path.lastIndexOf(u'/') + 1);
        if (path.endsWith(QLatin1String("/server/"), Qt::CaseInsensitive)) path.chop(7);
    }
    path.replace(indexPage, QStringLiteral("/"));
    while (path.endsWith(u'/')) path.chop(1);
    if (path.endsWith(QLatin1String("/c"), Qt::CaseInsensitive)) {
        path.chop(2);
        while (path.endsWith(u'/')) path.chop(1);
    }
    add(path + QLatin1String("/portal.php"));
    add(path + QLatin1String("/stalker_portal/server/load.php"));
    add(path + QLatin1String("/server/load.php"));
    return out;
}

std::optional<QList<QUrl>> stalkerEndpointCandidates(const QString& portal) {
    try {
        return StalkerClient::endpointCandidates(portal);
    } catch (...) {
        return std::nullopt;
    }
}

QString stalkerSerial(const QString& mac) {
    return stableHash64(mac).toUpper().left(13);
}

StalkerJson checkStalkerProfile(const StalkerJson& js) {
    const auto map = js.object();
    if (!map) throw SourceError::stbMacRejected();
    if (xtream::authAccepted(json::field(*map, "portal_disabled")) ||
        xtream::authAccepted(json::field(*map, "blocked")))
        throw SourceError::stbAccountBlocked();
    const auto status = stalkerInt(json::field(*map, "status")).value_or(0);
    const QString id = stalkerId(*map);
    if (status == 0 && !id.isEmpty() && id != QLatin1String("0")) return js;
    if (status == 1 && !stalkerText(json::field(*map, "msg")).isEmpty()) throw SourceError::stbAccountBlocked();
    throw SourceError::stbMacRejected();
}

bool StalkerClient::matches(const StalkerAccount& account) const {
    if (normalizeStalkerMac(account.mac).value_or(trimmedText(account.mac)) != mac_) return false;
    if (account.portal == account_.portal) return true;
    return endpoint_ && account.portal == endpointText();
}

QFuture<void> StalkerClient::connect(StalkerCancelScope scope) {
    if (scope.cancelled()) return failedFuture<void>(stalkerCancelledError());
    if (token_) return doneFuture();
    return authenticate(scope);
}

QFuture<void> StalkerClient::reconnect(StalkerCancelScope scope) {
    if (scope.cancelled()) return failedFuture<void>(stalkerCancelledError());
    const int noted = generation_;
    auto self = shared_from_this();
    auto afterWait = [self, scope, noted]() -> QFuture<void> {
        if (self->generation_ != noted) return doneFuture();
        self->token_.reset();
        return self->authenticate(scope);
    };
    if (!pendingAuthentication_) return afterWait();
    return thenOn(stalkerUntilCancelled(*pendingAuthentication_, scope, context_), context_,
                  [afterWait](QFuture<void> done) {
                      rethrow(done);
                      return afterWait();
                  });
}

QFuture<void> StalkerClient::authenticate(const StalkerCancelScope& scope) {
    return stalkerUntilCancelled(sharedAuthentication(), scope, context_);
}

QFuture<void> StalkerClient::sharedAuthentication() {
    if (pendingAuthentication_) return *pendingAuthentication_;
    const quint64 run = ++authenticationRuns_;
    auto self = shared_from_this();
    QFuture<void> started = runAuthentication();
    QFuture<void> shared = thenOn(started, context_, [self, run](QFuture<void> done) {
        if (self->authenticationRuns_ == run) self->pendingAuthentication_.reset();
        try {
            rethrow(done);
        } catch (const SourceError& e) {
            qCWarning(logStalker) << "portal authentication failed:" << e.code();
            throw;
        } catch (...) {
            std::rethrow_exception(passable(std::current_exception()));
        }
    });
    pendingAuthentication_ = shared;
    return shared;
}

QFuture<void> StalkerClient::runAuthentication() {
    auto self = shared_from_this();
    QFuture<std::optional<QString>> known =
        endpoint_ ? handshakeAt(*endpoint_) : readyFuture<std::optional<QString>>(std::nullopt);
    QFuture<Handshake> handshake =
        thenOn(known, context_, [self](QFuture<std::optional<QString>> done) -> QFuture<Handshake> {
            if (const auto token = done.result()) return readyFuture(Handshake{*self->endpoint_, token});
            return thenOn(self->discover(), self->context_, [self](QFuture<Handshake> found) {
                Handshake result = found.result();
                self->endpoint_ = result.endpoint;
                return result;
            });
        });
    return thenOn(handshake, context_, [self](QFuture<Handshake> done) {
        const Handshake found = done.result();
        return thenOn(self->getProfile(found.endpoint, *found.token), self->context_,
                      [self, found](QFuture<StalkerJson> profiled) {
                          const StalkerJson profile = profiled.result();
                          const QString token = stalkerText(profile.member("token").value());
                          self->token_ = token.isEmpty() ? *found.token : token;
                          ++self->generation_;
                      });
    });
}

QFuture<StalkerClient::Handshake> StalkerClient::handshakeRequest(const QUrl& candidate) {
    const StalkerQuery query{{QStringLiteral("type"), QStringLiteral("stb")},
                             {QStringLiteral("action"), QStringLiteral("handshake")},
                             {QStringLiteral("token"), QString()},
                             {QStringLiteral("prehash"), QStringLiteral("0")},
                             {QStringLiteral("JsHttpRequest"), QStringLiteral("1-xml")}};
    auto self = shared_from_this();
    return thenOn(send(requestUrl(candidate, query), std::nullopt, std::nullopt), context_,
                  [self, candidate](QFuture<StalkerReply> done) {
                      const StalkerReply reply = done.result();
                      throwForStatus(reply.status);
                      const QUrl endpoint = reducedEndpoint(reply.finalUrl.value_or(candidate));
                      return thenOn(self->envelope(reply.body), self->context_, [endpoint](QFuture<StalkerJson> read) {
                          StalkerJson js;
                          try {
                              js = read.result();
                          } catch (const SourceError&) {
                              return Handshake{endpoint, std::nullopt};
                          } catch (const AuthFailure&) {
                              return Handshake{endpoint, std::nullopt};
                          }
                          const QString token = stalkerText(js.member("token").value());
                          if (token.isEmpty()) return Handshake{endpoint, std::nullopt};
                          return Handshake{endpoint, token};
                      });
                  });
}

QFuture<std::optional<QString>> StalkerClient::handshakeAt(const QUrl& endpoint) {
    auto self = shared_from_this();
    return thenOn(handshakeRequest(endpoint), context_, [self](QFuture<Handshake> done) -> std::optional<QString> {
        Handshake found;
        try {
            found = done.result();
        } catch (const SourceError& e) {
            if (!e.statusCode() || e.detail() == SourceErrorDetail::throttled) throw;
            return std::nullopt;
        }
        if (!found.token) return std::nullopt;
        self->endpoint_ = found.endpoint;
        return found.token;
    });
}

QFuture<StalkerClient::Handshake> StalkerClient::discover() {
    struct Walk {
        QList<QUrl> candidates;
        qsizetype next = 0;
        bool answered = false;
        std::optional<SourceError> throttled;
        std::optional<SourceError> connection;
        QPromise<Handshake> promise;
    };
    auto walk = std::make_shared<Walk>();
    walk->promise.start();
    QFuture<Handshake> result = walk->promise.future();
    try {
        walk->candidates = endpointCandidates(account_.portal);
    } catch (...) {
        walk->promise.setException(std::current_exception());
        walk->promise.finish();
        return result;
    }
    auto self = shared_from_this();
    auto step = std::make_shared<std::function<void()>>();
    // The step refers to itself through a weak pointer; the walk's continuations keep it alive.
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [self, walk, weakStep] {
        auto again = weakStep.lock();
        if (walk->next >= walk->candidates.size()) {
            SourceError error = walk->throttled                         ? *walk->throttled
                                : (walk->answered || !walk->connection) ? SourceError::stbPortalNotFound()
                                                                        : *walk->connection;
            walk->promise.setException(std::make_exception_ptr(std::move(error)));
            walk->promise.finish();
            return;
        }
        const QUrl candidate = walk->candidates[walk->next++];
        thenOn(self->handshakeRequest(candidate), self->context_, [walk, again](QFuture<Handshake> done) {
            try {
                Handshake found = done.result();
                if (found.token) {
                    walk->promise.addResult(std::move(found));
                    walk->promise.finish();
                    return;
                }
                walk->answered = true;
            } catch (const SourceError& e) {
                if (e.detail() == SourceErrorDetail::throttled) {
                    if (!walk->throttled) walk->throttled = e;
                    walk->answered = true;
                } else if (!e.statusCode()) {
                    if (!walk->connection) walk->connection = e;
                } else {
                    walk->answered = true;
                }
            } catch (...) {
                walk->promise.setException(passable(std::current_exception()));
                walk->promise.finish();
                return;
            }
            (*again)();
        });
    };
    (*step)();
    return result;
}

QFuture<StalkerJson> StalkerClient::getProfile(const QUrl& endpoint, const QString& token) {
    auto self = shared_from_this();
    return thenOn(send(requestUrl(endpoint, profileQuery(mac_)), token, std::nullopt), context_,
                  [self](QFuture<StalkerReply> done) {
                      const StalkerReply reply = done.result();
                      if (reply.status == 401) throw SourceError::stbMacRejected();
                      throwForStatus(reply.status);
                      return thenOn(self->envelope(reply.body), self->context_, [](QFuture<StalkerJson> read) {
                          StalkerJson js;
                          try {
                              js = read.result();
                          } catch (const AuthFailure&) {
                              throw SourceError::stbMacRejected();
                          }
                          return checkStalkerProfile(js);
                      });
                  });
}

}  // namespace oxlen
