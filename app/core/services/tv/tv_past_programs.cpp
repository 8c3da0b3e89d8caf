/*
 * Runs one load at a time and drops results that come too late. Each open and close raises the
 * generation; a finished load stores its list and reports the change only if its own number is
 * still current.
 */
#include "core/services/tv/tv_past_programs.h"

#include "core/util/async.h"
#include "core/util/guarded.h"

namespace oxlen {

TvPastPrograms::TvPastPrograms(std::function<void()> onChanged, QObject* parent)
    : QObject(parent), onChanged_(std::move(onChanged)) {}

TvPastPrograms::~TvPastPrograms() {
    close();
}

void TvPastPrograms::open(const Loader& loader) {
    close();
    const qint64 generation = generation_;
    cancel_ = std::make_shared<QPromise<void>>();
    cancel_->start();
    QFuture<Options> load;
    try {
        load = loader(cancel_->future());
    } catch (...) {
        load = readyFuture(Options{});
    }
    thenOn(load, this, [this, generation](QFuture<Options> done) {
        // Stays empty when the load failed, so the view gets an empty list instead of waiting on.
        Options result;
        try {
            result = done.result();
        } catch (...) {
        }
        if (generation != generation_) return;
        options_ = std::move(result);
        guarded([&] {
            if (onChanged_) onChanged_();
        });
    });
}

void TvPastPrograms::close() {
    ++generation_;
    // Detached before it is finished, so code run by the signal finds the state already closed.
    const auto cancel = std::exchange(cancel_, nullptr);
    options_.reset();
    if (cancel && !cancel->future().isFinished()) cancel->finish();
}

}  // namespace oxlen

#include "moc_tv_past_programs.cpp"
