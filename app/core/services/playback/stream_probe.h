#pragma once

// The diagnosis's one request to a stream: a GET with the player's headers that reads only the
// status of the response. It follows at most 5 redirects itself: never from https to http, and
// the item's own headers go only to the address's own origin (another origin gets the User-Agent
// alone). UI thread only.

#include "core/net/http_client.h"
#include "core/services/playback/playback_evidence.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

namespace oxlen {

class StreamProbe {
public:
    static constexpr int kMaxRedirects = 5;
    // Told once: the evidence, or none when the probe proves nothing (a redirect from https to
    // http, which is not followed).
    using Done = std::function<void(std::optional<StreamEvidence>)>;

    // Sends the first request at once; `done` may be called from within.
    StreamProbe(net::HttpClient& http, QUrl url, net::HttpHeaders headers, Done done);
    ~StreamProbe();
    StreamProbe(const StreamProbe&) = delete;
    StreamProbe& operator=(const StreamProbe&) = delete;

    // The request ends; `done` is not called any more.
    void abort();

private:
    void send(const QUrl& url);
    void onResponse(int status, const net::HttpHeaders& headers);
    void finish(std::optional<StreamEvidence> evidence);
    void release();

    net::HttpClient& http_;
    QUrl original_;
    QUrl current_;
    net::HttpHeaders headers_;
    Done done_;
    QPointer<net::HttpReply> reply_;
    int redirects_ = 0;
};

}  // namespace oxlen
