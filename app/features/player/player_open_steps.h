#pragma once

// How the player's open goes from one step to the next. A step whose result is in already (an
// M3U address, secrets read ahead, a ready surface) continues at once: each turn of the event loop
// it waited for instead would queue behind what the loop holds then, the new page's first frame
// among it, and the engine's open would start only after that frame.

#include "core/util/async.h"

#include <QFuture>
#include <QObject>

#include <utility>

namespace oxlen {

// `fn(future)` now when `future` has finished (what it throws becomes the failed result), else
// as thenOn does, on `context`'s thread once it has.
template <class T, class F>
auto stepOn(QFuture<T> future, QObject* context, F&& fn) {
    if (future.isFinished()) return attempt([&] { return fn(future); });
    return thenOn(std::move(future), context, std::forward<F>(fn));
}

}  // namespace oxlen
