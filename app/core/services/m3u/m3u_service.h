#pragma once

// Loads an M3U playlist from an address (a streamed GET under a byte cap and two time limits,
// with progress and cancel) or from the bytes of a local file, and parses it on a worker. Every
// failure is an M3uLoadException whose technical text masks the address's secrets.

#include "core/net/http_client.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/util/async.h"
#include "core/util/timers.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace oxlen {

struct M3uServiceOptions {
    std::chrono::milliseconds timeout{25000};  // to the response, and between body chunks
    qint64 maxBytes = 134'217'728;             // a body or file of exactly this size is accepted
};

struct M3uLoadCallbacks {
    // The fraction received, 0.0 to 1.0, while the reply declares a usable length.
    std::function<void(double)> onProgress;
    // The running byte total otherwise.
    std::function<void(qint64)> onReceivedBytes;
    // Once, after a complete 2xx body and before the parse.
    std::function<void()> onDownloaded;
};

class M3uService {
public:
    // Neither is owned; both outlive the service. The time limits run on `timers`.
    M3uService(net::HttpClient& client, Timers& timers, M3uServiceOptions options = {});
    ~M3uService();
    M3uService(const M3uService&) = delete;
    M3uService& operator=(const M3uService&) = delete;

    // `url` is the full address with its secrets. A cancel that fires before the parse starts
    // fails the load with "playlistCancelled"; one that fired before the call sends nothing.
    QFuture<M3uPlaylist> loadUrl(const QString& url, CancelToken cancel, M3uLoadCallbacks callbacks = {});
    // The content of a local file.
    QFuture<M3uPlaylist> loadBytes(QByteArray bytes);

    static const M3uLoadException& tooLargeError() { return M3uLoadException::tooLarge(); }
    // The address with its secrets replaced by "***", for technical texts.
    static QString maskUrl(const QString& url);

    // The request headers of every playlist download.
    static net::HttpHeaders requestHeaders();

private:
    struct Load;
    QFuture<M3uPlaylist> download(const std::shared_ptr<Load>& load);
    QFuture<M3uPlaylist> parse(const std::shared_ptr<Load>& load);

    M3uServiceOptions options_;
    net::HttpClient& client_;
    Timers& timers_;
    // The thread affinity of every request and continuation; destroyed first, which aborts what
    // is in flight.
    std::unique_ptr<QObject> context_;
};

}  // namespace oxlen
