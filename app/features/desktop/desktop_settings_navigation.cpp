/*
 * Clicks (goTo) and scroll offsets (sync) both end in select, which stores the id and signals only
 * a real change. goTo hands out a serial that comes back through jumpEnded, and until then sync
 * returns at once. Ids are stored without a check against the list; current() is what falls back
 * to the first section.
 */
#include "features/desktop/desktop_settings_navigation.h"

#include <cmath>

namespace oxlen {

DesktopSettingsNavigation::DesktopSettingsNavigation(QObject* parent) : QObject(parent) {}

void DesktopSettingsNavigation::setSectionIds(const QStringList& ids) {
    if (ids == sectionIds_) return;
    // current() depends on the list, so it is read before the swap. With nothing selected, going
    // from [a, b] to [b, a] changes it from a to b.
    const QString before = current();
    sectionIds_ = ids;
    Q_EMIT sectionIdsChanged();
    if (current() != before) Q_EMIT currentChanged();
}

QString DesktopSettingsNavigation::current() const {
    if (sectionIds_.contains(selectedId_)) return selectedId_;
    return sectionIds_.isEmpty() ? QString() : sectionIds_.first();
}

int DesktopSettingsNavigation::goTo(const QString& id, bool cardBuilt) {
    select(id);
    if (!cardBuilt) return 0;
    ++jumpSerial_;
    setJumping(true);
    return jumpSerial_;
}

void DesktopSettingsNavigation::jumpEnded(int serial) {
    if (serial == jumpSerial_) setJumping(false);
}

void DesktopSettingsNavigation::sync(const QList<double>& cardTops, double offset, double maxOffset) {
    if (jumping_ || sectionIds_.isEmpty()) return;
    QString winner;
    for (qsizetype i = 0; i < sectionIds_.size() && i < cardTops.size(); ++i) {
        const double distance = cardTops.at(i);
        if (std::isnan(distance)) continue;
        if (distance <= kReachedDistance) winner = sectionIds_.at(i);
    }
    // Within one pixel of the end the last section overrides the loop's winner.
    if (maxOffset > 0 && std::abs(maxOffset - offset) <= 1) winner = sectionIds_.last();
    if (winner.isEmpty()) winner = sectionIds_.first();
    if (winner == selectedId_) return;
    select(winner);
    Q_EMIT revealRequested(winner);
}

void DesktopSettingsNavigation::select(const QString& id) {
    if (id == selectedId_) return;
    selectedId_ = id;
    Q_EMIT currentChanged();
}

void DesktopSettingsNavigation::setJumping(bool jumping) {
    if (jumping == jumping_) return;
    jumping_ = jumping;
    Q_EMIT jumpingChanged();
}

}  // namespace oxlen

#include "moc_desktop_settings_navigation.cpp"
