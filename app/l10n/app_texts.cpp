/*
 * Keeps the language in effect as a pointer to a catalog and forwards each variant-choosing text
 * to it. setLanguage re-points l10n_ and then signals, so the same call answers in the new
 * language afterwards.
 */
#include "l10n/app_texts.h"

#include "core/util/numbers.h"

namespace oxlen {

AppTexts::AppTexts(AppLanguage language, QObject* parent) : AppTextsBase(appLocalizationsFor(language), parent) {}

bool AppTexts::setLanguage(const QString& code) {
    if (!isSupportedLocale(code)) return false;
    const AppLocalizations& next = lookupAppLocalizations(code);
    // Compared by address: a code that resolves to the catalog already in use succeeds without a
    // signal.
    if (&next == l10n_) return true;
    l10n_ = &next;
    Q_EMIT languageChanged();
    return true;
}

QString AppTexts::sourceAddPartialWarning(const QString& sections) const {
    return l10n_->sourceAddPartialWarning(sections);
}

QString AppTexts::sourceAddStage(const QString& key, double downloadedBytes) const {
    std::optional<qint64> bytes;
    // NaN fails this comparison too, so it goes on as not known, like a negative count.
    if (downloadedBytes >= 0) bytes = truncateToInt64(downloadedBytes);
    return l10n_->sourceAddStage(key, bytes);
}

QString AppTexts::sourceTypeLabel(const QString& type, const QString& endpoint) const {
    return l10n_->sourceTypeLabel(type, endpoint);
}

QString AppTexts::languageDisplayName(const QString& code) const {
    return l10n_->languageDisplayName(code);
}

QString AppTexts::videoFitLabel(const QString& mode) const {
    return l10n_->videoFitLabel(mode);
}

QString AppTexts::catalogSortLabel(const QString& option) const {
    return l10n_->catalogSortLabel(option);
}

}  // namespace oxlen

#include "moc_app_texts.cpp"
