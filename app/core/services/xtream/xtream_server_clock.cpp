#include "core/services/xtream/xtream_server_clock.h"

#include "core/util/async.h"

namespace oxlen {

XtreamServerClock::XtreamServerClock(OwnershipValidator isValid, QObject* parent)
    : QObject(parent), isValid_(std::move(isValid)) {}

QFuture<XtreamServerClock::Offset> XtreamServerClock::offset(const OwnershipToken& token, const Fetch& fetch) {
    if (cachedKey_ && *cachedKey_ == token) return readyFuture(cachedOffset_);
    if (pending_ && pendingKey_ && *pendingKey_ == token) return *pending_;

    const quint64 id = ++pendingId_;
    const QFuture<Offset> fetched = attempt(fetch);
    QFuture<Offset> request = thenOn(fetched, this, [this, token, id](QFuture<Offset> done) -> Offset {
        const bool mine = pending_ && pendingId_ == id;
        Offset result;
        try {
            done.waitForFinished();
            // A fetch that ends cancelled, without a value, counts as a failure.
            if (done.resultCount() == 0) throw Abandoned();
            result = done.result();
        } catch (...) {
            if (mine) {
                pending_.reset();
                pendingKey_.reset();
            }
            return std::nullopt;
        }
        if (isValid_ && isValid_(token)) {
            cachedKey_ = token;
            cachedOffset_ = result;
        }
        if (mine) {
            pending_.reset();
            pendingKey_.reset();
        }
        return result;
    });
    // A fetch that finished at once has already run the continuation above: it must not be
    // recorded as pending afterwards.
    if (!request.isFinished()) {
        pending_ = request;
        pendingKey_ = token;
    }
    return request;
}

}  // namespace oxlen
