/*
 * Runs one GET to a single outcome, a result or the first error, and reports it through a future.
 * fetch() creates a FetchJob as a child of the context, and the reply's signals carry it from
 * onResponse() through onChunk() to onBodyFinished() or onFailed(). Timers, the cancel token and
 * the caller's callbacks can end it in between. The ways out are fail(), succeed() and the
 * destructor: they set done_, let go of timers and reply in stopAll(), and complete the promise.
 * The handlers test done_ first, so late signals change nothing.
 */
#include "core/net/fetch.h"

#include <QPointer>
#include <QTimer>

#include <utility>
#include <vector>

namespace oxlen::net {

namespace {

const char* kindName(FetchError::Kind kind) {
    switch (kind) {
        case FetchError::Kind::cancelled: return "cancelled";
        case FetchError::Kind::responseTimeout: return "response timeout";
        case FetchError::Kind::idleTimeout: return "idle timeout";
        case FetchError::Kind::tooLarge: return "too large";
        case FetchError::Kind::incomplete: return "incomplete";
        case FetchError::Kind::httpStatus: return "http status";
        case FetchError::Kind::transport: return "transport";
        case FetchError::Kind::body: return "body";
        case FetchError::Kind::callback: return "callback";
        case FetchError::Kind::sink: return "sink";
    }
    return "fetch";
}

// A content-length value: digits only, nothing else.
std::optional<qint64> parseLength(const QByteArray& raw) {
    const QByteArray text = raw.trimmed();
    // Eighteen digits always fit in a qint64, whose largest value has nineteen, so the loop cannot
    // overflow. A longer value counts as no length.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        // One foreign character voids the whole value: "512, 512" gives nothing, and the fetch
        // goes on as if no length were declared.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Rethrowing is the way to reach the type behind an exception_ptr.
QString exceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

class FetchJob final : public QObject {
public:
    FetchJob(const HttpRequest& request, FetchOptions options, QObject* context)
        : QObject(context), options_(std::move(options)) {
        promise_.start();
        result_.requestUrl = request.url;
        // A coarse timer may fire a little early; a limit must not.
        for (QTimer* timer : {&responseTimer_, &idleTimer_}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
        }
        connect(&responseTimer_, &QTimer::timeout, this, [this] {
            fail(FetchError::Kind::responseTimeout,
                 QStringLiteral("No response within %1 ms").arg(options_.limits.responseTimeout.count()));
        });
        connect(&idleTimer_, &QTimer::timeout, this, [this] {
            fail(FetchError::Kind::idleTimeout,
                 QStringLiteral("No data within %1 ms").arg(options_.limits.idleTimeout.count()));
        });
    }

    // When the context is destroyed first, the job ends here, and the future fails instead of
    // staying open.
    ~FetchJob() override {
        if (done_) return;
        done_ = true;
        stopAll();
        promise_.setException(std::make_exception_ptr(Abandoned()));
        promise_.finish();
    }

    QFuture<FetchResult> future() { return promise_.future(); }

    void start(HttpClient& client, const HttpRequest& request) {
        // A guarded pointer, so that a cancel arriving after the job's deletion touches nothing.
        QPointer<FetchJob> self(this);
        cancelId_ = options_.cancel.onCancel([self] {
            if (self) self->fail(FetchError::Kind::cancelled, QStringLiteral("Cancelled"));
        });
        HttpReply* reply = client.get(request);
        // The job owns the reply from here until stopAll() lets go of it.
        reply->setParent(this);
        reply_ = reply;
        // The connections are made after get() has returned, so a signal raised inside get() would
        // be missed: the reply has to start signalling later.
        connect(reply, &HttpReply::responseStarted, this,
                [this](int status, const HttpHeaders& headers, const QUrl& finalUrl) {
                    InReply in(this);
                    onResponse(status, headers, finalUrl);
                });
        connect(reply, &HttpReply::chunkReceived, this, [this](const QByteArray& chunk) {
            InReply in(this);
            onChunk(chunk);
        });
        connect(reply, &HttpReply::bodyFinished, this, [this] {
            InReply in(this);
            onBodyFinished();
        });
        connect(reply, &HttpReply::failed, this, [this](const TransportError& error) {
            InReply in(this);
            onFailed(error);
        });
        // Everything up to responseStarted counts against this limit.
        responseTimer_.start(options_.limits.responseTimeout);
    }

private:
    // Marks the time spent inside a signal of the reply: the reply must not be deleted then.
    struct InReply {
        // A count instead of a flag, because signals can nest when a callback runs an event loop.
        explicit InReply(FetchJob* job) : job_(job) { ++job->inReply_; }
        ~InReply() {
            if (job_) --job_->inReply_;
        }
        // Guarded, because a handler may destroy the job, for example through a sink that deletes
        // the context; the count is then gone too.
        QPointer<FetchJob> job_;
    };

    void onResponse(int status, const HttpHeaders& headers, const QUrl& finalUrl) {
        if (done_ || responded_) return;
        responded_ = true;
        responseTimer_.stop();
        result_.status = status;
        result_.headers = headers;
        result_.finalUrl = finalUrl;
        if (options_.onResponse) {
            // The callback may destroy the context and this job with it, so no member may be
            // touched afterwards before self has been checked.
            QPointer<FetchJob> self(this);
            try {
                options_.onResponse(status, headers);
            } catch (...) {
                const QString text = exceptionText(std::current_exception());
                if (self) fail(FetchError::Kind::callback, text);
                return;
            }
            // done_ is set here when the callback itself cancelled the token.
            if (!self || done_) return;
        }
        if (status < 200 || status > 299) {
            if (options_.failOnHttpStatus) {
                fail(FetchError::Kind::httpStatus, QStringLiteral("HTTP status %1").arg(status), status);
            } else {
                // This also aborts the reply through stopAll(), which keeps the body from being
                // read.
                succeed();
            }
            return;
        }
        result_.hasBody = true;
        const auto declared = parseLength(headerValue(headers, "content-length"));
        // Applies to encoded bodies too, before their length is set aside below. With a limit of
        // 1000, a declared 1000 passes and 1001 fails before a chunk is taken.
        if (declared && *declared > options_.limits.maxBytes) {
            fail(FetchError::Kind::tooLarge, QStringLiteral("Declared length %1 is above the limit of %2 bytes")
                                                 .arg(*declared)
                                                 .arg(options_.limits.maxBytes));
            return;
        }
        // The declared length of an encoded body counts encoded bytes, not the ones delivered.
        const QByteArray encoding = headerValue(headers, "content-encoding").trimmed().toLower();
        // Without this, a gzip body declared at 300 bytes that delivers 2000 would fail the length
        // check at the end. The reservation and the progress reports go without a length as well.
        declared_ = (encoding.isEmpty() || encoding == "identity") ? declared : std::nullopt;
        // One buffer of the declared size: collecting chunks and joining them at the end would
        // hold the body twice. (Reserved, not touched, until the bytes come.)
        if (!options_.sink && declared_ && *declared_ > 0) body_.reserve(qsizetype(*declared_));
        idleTimer_.start(options_.limits.idleTimeout);
    }

    void onChunk(const QByteArray& chunk) {
        if (done_ || !responded_ || chunk.isEmpty()) return;
        // Tested before the chunk is stored or handed on, so the receiver never gets more than the
        // limit: with 1000 allowed and 900 received, 100 more bytes pass, while a chunk of 101 is
        // refused whole.
        if (received_ + chunk.size() > options_.limits.maxBytes) {
            fail(FetchError::Kind::tooLarge,
                 QStringLiteral("Body is above the limit of %1 bytes").arg(options_.limits.maxBytes));
            return;
        }
        // Starting a running timer sets it back, so the limit is on the gap and not on the whole
        // body: at 25 seconds, a chunk every 20 seconds keeps the fetch alive.
        idleTimer_.start(options_.limits.idleTimeout);
        received_ += chunk.size();
        QPointer<FetchJob> self(this);
        if (options_.sink) {
            try {
                options_.sink(QByteArrayView(chunk));
            } catch (...) {
                const QString text = exceptionText(std::current_exception());
                if (self) fail(FetchError::Kind::sink, text);
                return;
            }
            if (!self || done_) return;
        } else {
            body_.append(chunk);
        }
        if (options_.onProgress) {
            try {
                // Nothing after this call uses the job unless it throws, so self is checked only
                // in the handler below.
                options_.onProgress(FetchProgress{received_, declared_});
            } catch (...) {
                const QString text = exceptionText(std::current_exception());
                if (self) fail(FetchError::Kind::callback, text);
                return;
            }
        }
    }

    void onBodyFinished() {
        if (done_) return;
        if (!responded_) {
            fail(FetchError::Kind::transport, QStringLiteral("The reply ended without a response"));
            return;
        }
        // A declared 500 with 480 received fails here; a declared 0 is not compared.
        if (options_.checkDeclaredLength && declared_ && *declared_ > 0 && *declared_ != received_) {
            fail(FetchError::Kind::incomplete,
                 QStringLiteral("Received %1 of %2 declared bytes").arg(received_).arg(*declared_));
            return;
        }
        if (!options_.sink) {
            // A body without a declared length grew in steps: give back what it did not use.
            body_.squeeze();
            // Moved out before succeed(), whose stopAll() empties body_.
            result_.body = std::move(body_);
            body_ = QByteArray();
        }
        result_.received = received_;
        succeed();
    }

    void onFailed(const TransportError& error) {
        if (done_) return;
        fail(responded_ ? FetchError::Kind::body : FetchError::Kind::transport, error.message, 0, error);
    }

    void fail(FetchError::Kind kind, const QString& message, int status = 0, const TransportError& transport = {}) {
        if (done_) return;
        // Set before stopAll(): should aborting the reply raise another signal, its handler finds
        // the job done and cannot complete the promise a second time.
        done_ = true;
        stopAll();
        promise_.setException(std::make_exception_ptr(FetchError(kind, message, status, transport)));
        promise_.finish();
        // Not a plain delete, since the caller is often a timer or a handler of this same job that
        // has yet to return.
        deleteLater();
    }

    void succeed() {
        if (done_) return;
        done_ = true;
        stopAll();
        result_.received = received_;
        promise_.addResult(std::move(result_));
        promise_.finish();
        deleteLater();
    }

    // Every way out: no timer, no cancel callback, no reply, no collected body.
    void stopAll() {
        responseTimer_.stop();
        idleTimer_.stop();
        // A token that outlives the fetch would otherwise keep the callback.
        options_.cancel.remove(cancelId_);
        body_ = QByteArray();
        if (HttpReply* reply = reply_.data()) {
            // Cleared before abort(), so a nested call finds no reply to abort again.
            reply_.clear();
            reply->abort();
            // A timeout from the event loop comes with a count of 0 and deletes the reply at once;
            // an error found in onChunk() comes with 1. In that case the reply is also taken from
            // its parent, or the job's own deletion could destroy it too early.
            if (inReply_ > 0) {
                // Called back from inside the reply: it goes once its signal has returned.
                reply->setParent(nullptr);
                reply->deleteLater();
            } else {
                delete reply;
            }
        }
    }

    FetchOptions options_;
    QPromise<FetchResult> promise_;
    FetchResult result_;
    QPointer<HttpReply> reply_;
    QTimer responseTimer_;
    QTimer idleTimer_;
    CancelToken::CallbackId cancelId_ = 0;
    int inReply_ = 0;
    bool done_ = false;
    bool responded_ = false;
    std::optional<qint64> declared_;
    qint64 received_ = 0;
    QByteArray body_;
};

}  // namespace

FetchError::FetchError(Kind kind, QString message, int status, TransportError transport)
    : kind_(kind), message_(std::move(message)), status_(status), transport_(std::move(transport)) {
    // Built once and stored, so the pointer from what() stays valid as long as the error does. A
    // 404 reads "http status: HTTP status 404".
    what_ = QByteArray(kindName(kind_));
    if (!message_.isEmpty()) what_ += ": " + message_.toUtf8();
}

QFuture<FetchResult> fetch(HttpClient& client, const HttpRequest& request, FetchOptions options, QObject* context) {
    // Has to be tested here, as start() sends the request without looking at the token.
    if (options.cancel.isCancelled()) {
        return failedFuture<FetchResult>(
            std::make_exception_ptr(FetchError(FetchError::Kind::cancelled, QStringLiteral("Cancelled"))));
    }
    auto* job = new FetchJob(request, std::move(options), context);
    // Taken before start(), so that a job ending during start() would still report through it.
    QFuture<FetchResult> future = job->future();
    job->start(client, request);
    return future;
}

}  // namespace oxlen::net
