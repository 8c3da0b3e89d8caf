/*
 * Adapts the free formatting functions to QML by supplying the catalog, locale name and clock they
 * need. The catalog is looked up through l10n() on each call and not stored, so results follow a
 * language switch at once. Real numbers meant as counts pass through wholeNumber first, while
 * fractions and rates go on unrounded.
 */
#include "l10n/display_format_object.h"

#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "l10n/display_format.h"

namespace oxlen {

namespace {

// The fraction is dropped, not rounded: 59.9 seconds shows as "0:59".
qint64 wholeNumber(double value) {
    return truncateToInt64(value).value_or(0);
}

}  // namespace

DisplayFormat::DisplayFormat(const AppTexts& texts, const Clock& clock, QObject* parent)
    : QObject(parent), texts_(&texts), clock_(clock) {
    // Signal joined to signal, so bindings on `language` are read again whenever the texts switch.
    connect(&texts, &AppTexts::languageChanged, this, &DisplayFormat::languageChanged);
}

const AppLocalizations& DisplayFormat::l10n() const {
    // The QPointer becomes null when the texts object is destroyed, hence the test on each use.
    return texts_ ? texts_->localizations() : appLocalizationsFor(AppLanguage::en);
}

QString DisplayFormat::language() const {
    return l10n().localeName();
}

QString DisplayFormat::formatDurationShort(double seconds) const {
    // The namespace must be written out in these methods: the member of the same name hides the
    // free function.
    return oxlen::formatDurationShort(wholeNumber(seconds));
}

double DisplayFormat::parseDurationSeconds(const QString& text) const {
    // A double holds whole numbers exactly up to 2^53, far beyond real durations.
    return double(oxlen::parseDurationSeconds(text));
}

QString DisplayFormat::formatRelative(const QDateTime& moment) const {
    return oxlen::formatRelative(l10n(), moment, clock_);
}

QString DisplayFormat::formatBytes(double bytes) const {
    return oxlen::formatBytes(wholeNumber(bytes), language());
}

QString DisplayFormat::formatStorage(double bytes) const {
    return oxlen::formatStorage(wholeNumber(bytes), language());
}

QString DisplayFormat::formatPercent(double fraction) const {
    return oxlen::formatPercent(language(), fraction);
}

QString DisplayFormat::formatPlaybackRate(double rate) const {
    return oxlen::formatPlaybackRate(language(), rate);
}

QString DisplayFormat::displayName(const QString& name) const {
    return oxlen::displayName(l10n(), name);
}

QString DisplayFormat::displayGroup(const QString& group) const {
    return oxlen::displayGroup(l10n(), group);
}

QString DisplayFormat::displayGroupUpper(const QString& group) const {
    return oxlen::displayGroupUpper(l10n(), group, language());
}

QString DisplayFormat::displaySeason(const QString& label) const {
    return oxlen::displaySeason(l10n(), label);
}

QString DisplayFormat::upperForLocale(const QString& text) const {
    return oxlen::upperForLocale(text, language());
}

QString DisplayFormat::upperBrand(const QString& text) const {
    return oxlen::upperBrand(text);
}

QString DisplayFormat::desktopCleanTitle(const QString& title) const {
    return oxlen::desktopCleanTitle(title);
}

QString DisplayFormat::desktopInitial(const QString& title) const {
    return oxlen::desktopInitial(title);
}

QColor DisplayFormat::desktopToneLight(const QString& text) const {
    // Both colour methods hash the same text, so the two halves of a tile match without anything
    // being stored.
    return desktopToneFor(text).light;
}

QColor DisplayFormat::desktopToneDark(const QString& text) const {
    return desktopToneFor(text).dark;
}

}  // namespace oxlen

#include "moc_display_format_object.cpp"
