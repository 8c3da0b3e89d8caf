/*
 * Turns a selection into a running session in steps: show() arms the timer, start() resolves the
 * address and creates the session, openSession() opens it and sets ready_. handOver() moves the
 * session out of session_ into a HandOff, which is settled once the player's result and either a
 * take-back or the preview's disposal have arrived, in whichever order. Sessions that end here
 * while the preview lives pass through disposeSession(), which records unfinished disposals so
 * that restart() can wait for them before the next start.
 */
#include "features/tv/tv_live_preview.h"

#include "core/services/playback/player_http_headers.h"
#include "core/util/async.h"
#include "core/util/guarded.h"

#include <QCoreApplication>

namespace oxlen {

// One hand-over in progress. It owns the handed session and holds the preview weakly: a preview
// that went before the player answered leaves the session to be disposed here.
struct TvLivePreview::HandOff {
    std::shared_ptr<TvPreviewSession> session;
    QString itemId;
    // Turns null by itself when the preview is destroyed; settleLater() branches on that.
    QPointer<TvLivePreview> preview;
    // Empty until the player's side has answered.
    std::optional<bool> result;
    struct TakeBack {
        MediaItemPtr item;
        quint64 generation = 0;
    };
    // Set by the first takeBack() on a live preview. Its generation shows settle() whether a newer
    // request has overtaken it.
    std::optional<TakeBack> takeBack;
    bool settled = false;
};

namespace {
// A disposal that outlives whoever started it: the session stays alive until it completes.
QFuture<void> disposeDetached(const std::shared_ptr<TvPreviewSession>& session) {
    QFuture<void> done;
    try {
        done = session->dispose();
    } catch (...) {
        // A throw from dispose() counts as completed, so no caller has to handle a disposal error.
        return doneFuture();
    }
    // The application is the context, so this also runs after the preview is gone. The capture
    // holds the session until then, and a failure rethrown by waitForFinished() ends here.
    return thenOn(done, QCoreApplication::instance(), [session](QFuture<void> f) {
        try {
            f.waitForFinished();
        } catch (...) {
        }
    });
}
}  // namespace

TvLivePreview::TvLivePreview(UrlResolver resolveUrl, TvPreviewSessionFactory createSession, Timers& timers,
                             QObject* parent)
    : QObject(parent),
      resolveUrl_(std::move(resolveUrl)),
      createSession_(std::move(createSession)),
      timers_(timers),
      startTimer_(timers.oneShot()) {}

TvLivePreview::~TvLivePreview() {
    dispose();
}

QObject* TvLivePreview::video() const {
    return session_ ? session_->videoView() : nullptr;
}

void TvLivePreview::notify() {
    if (!disposed_) Q_EMIT sessionChanged();
}

void TvLivePreview::show(const MediaItemPtr& item, const QString& key) {
    // An empty requestedKey_ equals no key, so after stop() the same key starts again.
    if (disposed_ || requestedKey_ == key) return;
    const quint64 generation = ++generation_;
    requestedKey_ = key;
    startTimer_->disarm();
    // The old session goes at once, not when the delay ends, so the previous channel does not play
    // on under the new key.
    release();
    startTimer_->arm(kStartDelayMs, [this, item, generation] { guarded([&] { start(item, generation); }); });
}

void TvLivePreview::start(const MediaItemPtr& item, quint64 generation) {
    if (disposed_ || generation != generation_) return;
    QFuture<QString> url;
    try {
        url = resolveUrl_(item);
    } catch (...) {
        return;
    }
    thenOn(url, this, [this, item, generation](QFuture<QString> done) {
        QString resolved;
        try {
            // result() needs a stored result, so a cancelled or empty future is turned away first.
            if (done.isCanceled() || done.resultCount() == 0) return;
            resolved = done.result();
        } catch (...) {
            return;  // no preview; the box shows the logo
        }
        // The selection may have moved while the address was being resolved; checking here avoids
        // creating a session for an old one.
        if (disposed_ || generation != generation_) return;
        std::shared_ptr<TvPreviewSession> session;
        try {
            session = createSession_();
        } catch (...) {
            return;
        }
        if (!session) return;
        session_ = session;
        sessionItemId_ = item->id();
        ready_ = false;
        // Announced before open(), because open() waits for the video view to be ready and QML
        // learns of the view through this signal.
        notify();
        // Sessions begin muted, so only the unmuted case needs a call. The open follows it, and a
        // setMuted() that throws does not prevent the open.
        if (!muted_) {
            QFuture<void> unmuted;
            try {
                unmuted = session->setMuted(false);
            } catch (...) {
                unmuted = doneFuture();
            }
            thenOn(unmuted, this, [this, session, item, resolved, generation](QFuture<void>) {
                openSession(session, item, resolved, generation);
            });
        } else {
            openSession(session, item, resolved, generation);
        }
    });
}

void TvLivePreview::openSession(const std::shared_ptr<TvPreviewSession>& session, const MediaItemPtr& item,
                                const QString& url, quint64 generation) {
    if (disposed_ || generation != generation_ || session != session_) return;
    QFuture<void> opened;
    try {
        opened = session->open(url, playerHttpHeaders(item->httpHeaders()));
    } catch (...) {
        // An immediate throw becomes a failed future, so both kinds of failure end in the one
        // catch below.
        opened = failedFuture<void>(std::current_exception());
    }
    thenOn(opened, this, [this, session](QFuture<void> done) {
        // Compares sessions, not generations: a late answer for a released or handed-over session
        // must neither mark its successor ready nor release it.
        if (session != session_) return;
        try {
            done.waitForFinished();
        } catch (...) {
            release();
            return;
        }
        ready_ = true;
    });
}

void TvLivePreview::stop() {
    ++generation_;
    requestedKey_.reset();
    startTimer_->disarm();
    release();
}

void TvLivePreview::release() {
    if (!session_) return;
    // Emptied before disposal, so a pending open no longer matches session_, and video() is
    // already null when the signal goes out.
    auto session = std::exchange(session_, nullptr);
    sessionItemId_.reset();
    ready_ = false;
    disposeSession(session);
    notify();
}

void TvLivePreview::disposeSession(const std::shared_ptr<TvPreviewSession>& session) {
    const QFuture<void> done = disposeDetached(session);
    if (done.isFinished()) return;
    // The serial lets the continuation remove exactly this entry, however many disposals overlap.
    const quint64 serial = ++disposalSerial_;
    pendingDisposals_.insert(serial, done);
    thenOn(done, this, [this, serial](QFuture<void>) { pendingDisposals_.remove(serial); });
}

QFuture<void> TvLivePreview::waitForDisposals() {
    // A snapshot: disposals begun after this call are not waited for.
    QList<QFuture<void>> pending;
    for (const auto& f : pendingDisposals_)
        if (!f.isFinished()) pending.append(f);
    if (pending.isEmpty()) return doneFuture();
    struct Wait {
        QPromise<void> promise;
        std::unique_ptr<OneShotTimer> limit;
        int left = 0;
        void finish() {
            // Both the last disposal and the timeout come here; the later one finds the promise
            // finished and does nothing.
            if (promise.future().isFinished()) return;
            limit->disarm();
            promise.finish();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->promise.start();
    wait->limit = timers_.oneShot();
    // Counts down once per disposal: with three pending it goes 2, 1, 0, and the third finishes
    // the wait. The callbacks share `wait`, which keeps the promise and timer alive after this
    // function returns.
    wait->left = int(pending.size());
    const QFuture<void> out = wait->promise.future();
    wait->limit->arm(kDisposalWaitMs, [wait] { wait->finish(); });  // a timeout is no failure
    for (const auto& f : pending)
        thenOn(f, this, [wait](QFuture<void>) {
            if (--wait->left == 0) wait->finish();
        });
    return out;
}

QFuture<void> TvLivePreview::stopAndWait() {
    stop();
    return waitForDisposals();
}

void TvLivePreview::setMuted(bool muted) {
    if (muted == muted_) return;
    // Stored even without a session; start() and settle() apply it to the next one.
    muted_ = muted;
    Q_EMIT mutedChanged();
    if (session_ && !disposed_) {
        try {
            session_->setMuted(muted);
        } catch (...) {
        }
    }
}

std::shared_ptr<LivePlayerHandover> TvLivePreview::handOver(const QString& key) {
    if (disposed_ || handOff_ || !session_ || !sessionItemId_ || !ready_ || requestedKey_ != key ||
        !session_->canHandOver())
        return nullptr;
    ++generation_;
    requestedKey_.reset();
    startTimer_->disarm();
    // Moved out without disposal: the stream keeps running, now owned by the hand-off.
    auto session = std::exchange(session_, nullptr);
    const QString itemId = *std::exchange(sessionItemId_, std::nullopt);
    ready_ = false;

    // Keyed by the item id, not by `key`, because adopt() compares item ids.
    auto handover = std::make_shared<LivePlayerHandover>(itemId, session->enginePlayer(), session->videoView());
    auto handOff = std::make_shared<HandOff>();
    handOff->session = session;
    handOff->itemId = itemId;
    handOff->preview = this;
    handOff_ = handOff;
    // Not on the preview: the answer must reach the hand-off also when the preview is gone.
    thenOn(handover->result(), QCoreApplication::instance(), [handOff](QFuture<bool> done) {
        // A hand-over dropped without an answer counts as false, so its engine is disposed, not
        // reused.
        bool stillPlaying = false;
        try {
            stillPlaying = !done.isCanceled() && done.resultCount() > 0 && done.result();
        } catch (...) {
        }
        handOff->result = stillPlaying;
        settleLater(handOff);
    });
    notify();
    return handover;
}

void TvLivePreview::settleLater(const std::shared_ptr<HandOff>& handOff) {
    if (handOff->preview) {
        handOff->preview->settle(handOff);
        return;
    }
    // The preview went: nobody takes the engine back.
    if (handOff->settled) return;
    handOff->settled = true;
    if (auto session = std::exchange(handOff->session, nullptr)) disposeDetached(session);
}

void TvLivePreview::takeBack(const MediaItemPtr& item, const QString& key) {
    // A copy, because settle() resets handOff_ while still using the reference it was given.
    const auto handOff = handOff_;
    if (!handOff || handOff->takeBack) return;
    if (!disposed_) {
        const quint64 generation = ++generation_;
        requestedKey_ = key;
        startTimer_->disarm();
        // A show() made while the engine was away may have started a session of its own; it goes
        // before the handed one can return.
        release();
        handOff->takeBack = HandOff::TakeBack{item, generation};
    }
    settle(handOff);
}

void TvLivePreview::settle(const std::shared_ptr<HandOff>& handOff) {
    if (handOff->settled || !handOff->result) return;
    // An engine that does not come back playing is never reused: it goes now rather than stream on
    // (at the player's volume) until the player's route is gone.
    if (!*handOff->result && handOff->session) disposeSession(std::exchange(handOff->session, nullptr));
    // A playing engine stays in the hand-off until takeBack() or dispose() calls here again.
    if (!handOff->takeBack && !disposed_) return;
    handOff->settled = true;
    if (handOff_ == handOff) handOff_.reset();
    // If the take-back recorded generation 7 and a later stop() made it 8, the session is disposed
    // and nothing restarts.
    const bool current = !disposed_ && handOff->takeBack && handOff->takeBack->generation == generation_;
    auto session = std::exchange(handOff->session, nullptr);
    if (current && *handOff->result && session && handOff->takeBack->item->id() == handOff->itemId) {
        session_ = session;
        sessionItemId_ = handOff->itemId;
        ready_ = true;
        try {
            // The player may have changed the sound, so the preview's own mute state is put back.
            session->setMuted(muted_);
        } catch (...) {
        }
        notify();
        return;
    }
    // Registered before restart(), whose wait then covers this disposal too.
    if (session) disposeSession(session);
    if (current) restart(handOff->takeBack->item, handOff->takeBack->generation);
}

void TvLivePreview::restart(const MediaItemPtr& item, quint64 generation) {
    // The wait also ends at its time limit. A request made meanwhile raises the generation, and
    // start() then drops this one.
    thenOn(waitForDisposals(), this, [this, item, generation](QFuture<void>) { start(item, generation); });
}

void TvLivePreview::dispose() {
    if (disposed_) return;
    // Set first: notify() stays silent during stop(), and settle() no longer waits for a
    // take-back. If the player has not answered yet, the session lives on in the hand-off until it
    // does.
    disposed_ = true;
    stop();
    if (const auto handOff = handOff_) settle(handOff);
}

}  // namespace oxlen

#include "moc_tv_live_preview.cpp"
