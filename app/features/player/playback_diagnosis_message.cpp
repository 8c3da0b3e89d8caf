/*
 * Picks the localized sentence for a playback failure: a diagnosed issue has its own text, and an
 * unknown one falls back to the message of its error category.
 */
#include "features/player/playback_diagnosis_message.h"

#include "features/player/player_session.h"
#include "l10n/app_localizations.h"

#include <QLocale>

namespace oxlen {

// The day is taken after the change to local time: 23:30 UTC on 31 March is 1 April at UTC+2. The
// locale follows the app's language, not the system's, so the month name matches the sentence
// around it.
QString playbackExpiryDate(const QDateTime& moment, const AppLocalizations& l10n) {
    if (!moment.isValid()) return {};
    const QDate day = moment.toLocalTime().date();
    switch (l10n.language()) {
        case AppLanguage::en: return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, u"MMMM d, yyyy");
        case AppLanguage::de: return QLocale(QLocale::German, QLocale::Germany).toString(day, u"d. MMMM yyyy");
        case AppLanguage::tr: return QLocale(QLocale::Turkish, QLocale::Turkey).toString(day, u"d MMMM yyyy");
    }
    return {};
}

QString playbackDiagnosisMessage(const PlaybackDiagnosis& diagnosis, PlaybackErrorCategory category,
                                 const AppLocalizations& l10n) {
    switch (diagnosis.issue) {
        case PlaybackIssue::deviceOffline: return l10n.playbackIssueDeviceOffline();
        case PlaybackIssue::expired: {
            const QString date = diagnosis.expiry ? playbackExpiryDate(*diagnosis.expiry, l10n) : QString();
            // A missing or invalid expiry both end as an empty date, which selects the sentence
            // without one.
            return date.isEmpty() ? l10n.playbackIssueExpired() : l10n.playbackIssueExpiredOn(date);
        }
        case PlaybackIssue::accountDisabled: return l10n.playbackIssueAccountDisabled();
        case PlaybackIssue::accountRejected: return l10n.playbackIssueAccountRejected();
        case PlaybackIssue::connectionLimit:
            // An unknown limit is passed as 0, so the localized text has to cover that value.
            return l10n.playbackIssueConnectionLimit(diagnosis.screenLimit.value_or(0));
        case PlaybackIssue::serverDown: return l10n.playbackIssueServerDown();
        case PlaybackIssue::notFound: return l10n.playbackIssueNotFound();
        case PlaybackIssue::streamRejected: return l10n.playbackErrorAuth();
        case PlaybackIssue::unsupported: return l10n.playbackErrorUnsupported();
        case PlaybackIssue::streamDown: return l10n.playbackIssueStreamDown();
        // There is no default case, so compilers can warn when a new issue is added without a
        // sentence.
        case PlaybackIssue::unknown: break;
    }
    return playbackErrorMessage(category, l10n);
}

}  // namespace oxlen
