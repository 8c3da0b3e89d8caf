/*
 * Keeps positions in a hash and their save order in a separate id list; every change must update
 * both, so that each id stands in both exactly once.
 */
#include "core/services/library/watch_positions.h"

namespace oxlen {

WatchPositions WatchPositions::fromStored(const ResumePositions& stored) {
    WatchPositions out;
    for (const auto& [id, ms] : stored)
        if (ms > 0) out.set(id, ms);
    out.capTo();
    return out;
}

// Removing first is what moves a saved id to the newest end; set() alone would leave it in its old
// place.
void WatchPositions::put(const QString& id, qint64 positionMs) {
    remove(id);
    if (positionMs > 0) {
        order_.append(id);
        values_.insert(id, positionMs);
    }
    capTo();
}

void WatchPositions::remove(const QString& id) {
    if (values_.remove(id)) order_.removeOne(id);
}

void WatchPositions::set(const QString& id, qint64 positionMs) {
    if (!values_.contains(id)) order_.append(id);
    values_.insert(id, positionMs);
}

void WatchPositions::capTo(qsizetype limit) {
    const qsizetype excess = order_.size() - limit;
    if (excess <= 0) return;
    // Values go first, while order_ still names the ids to drop.
    for (qsizetype i = 0; i < excess; ++i) values_.remove(order_.at(i));
    order_.remove(0, excess);
}

ResumePositions WatchPositions::toStored() const {
    ResumePositions out;
    for (const QString& id : order_) out.set(id, values_.value(id));
    return out;
}

}  // namespace oxlen
