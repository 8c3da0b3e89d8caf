/*
 * Spends one slice of incubation per timer turn: a positive count starts the timer, and a turn
 * that leaves nothing incubating stops it.
 */
#include "features/shell/sliced_incubation.h"

#include "core/util/guarded.h"

#include <QTimerEvent>

namespace oxlen {

SlicedIncubation::SlicedIncubation(std::chrono::milliseconds slice, QObject* parent) : QObject(parent), slice_(slice) {}

void SlicedIncubation::incubatingObjectCountChanged(int count) {
    // Starting a running timer again would put its next turn off.
    if (count > 0 && !turn_.isActive()) turn_.start(1, Qt::PreciseTimer, this);
}

void SlicedIncubation::timerEvent(QTimerEvent* event) {
    if (event->timerId() != turn_.timerId()) return QObject::timerEvent(event);
    guarded([this] { incubateFor(int(slice_.count())); });
    if (incubatingObjectCount() == 0) turn_.stop();
}

}  // namespace oxlen
