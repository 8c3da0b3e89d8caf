#include "core/services/playback/stream_probe.h"

namespace oxlen {

namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

StreamProbe::StreamProbe(net::HttpClient& http, QUrl url, net::HttpHeaders headers, Done done)
    : http_(http), original_(url), current_(url), headers_(std::move(headers)), done_(std::move(done)) {
    send(original_);
}

StreamProbe::~StreamProbe() {
    abort();
}

void StreamProbe::abort() {
    done_ = nullptr;
    release();
}

void StreamProbe::release() {
    if (!reply_) return;
    net::HttpReply* reply = reply_.data();
    reply_.clear();
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    reply->deleteLater();
}

void StreamProbe::send(const QUrl& url) {
    current_ = url;
    net::HttpRequest request;
    request.url = url;
    request.headers = probeHopHeaders(headers_, original_, url);
    request.followRedirects = false;
    net::HttpReply* reply = http_.get(request);
    reply_ = reply;
    QObject::connect(reply, &net::HttpReply::responseStarted, reply,
                     [this](int status, const net::HttpHeaders& headers, const QUrl&) { onResponse(status, headers); });
    QObject::connect(reply, &net::HttpReply::failed, reply, [this](const net::TransportError&) {
        finish(StreamEvidence{true, std::nullopt});
    });
}

void StreamProbe::onResponse(int status, const net::HttpHeaders& headers) {
    const QByteArray location = net::headerValue(headers, "location").trimmed();
    if (!isRedirect(status) || location.isEmpty()) return finish(StreamEvidence{false, status});
    // The body of the response is never read: the next hop or the answer ends this request.
    release();
    const QUrl next = current_.resolved(QUrl::fromEncoded(location));
    const QString scheme = next.scheme().toLower();
    if (++redirects_ > kMaxRedirects || !next.isValid() || next.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        return finish(StreamEvidence{true, std::nullopt});
    // The secure address's secrets must not go out in clear: the probe ends without evidence.
    if (current_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == u"http")
        return finish(std::nullopt);
    send(next);
}

void StreamProbe::finish(std::optional<StreamEvidence> evidence) {
    release();
    if (Done done = std::exchange(done_, nullptr)) done(evidence);
}

}  // namespace oxlen
