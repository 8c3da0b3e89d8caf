/*
 * Turns a caught exception into one translated sentence. ErrorClass sorts the exception into a
 * family; for source, playlist and download errors a table of codes picks the sentence, and a code
 * the table lacks falls back to the error's own message, screened by safeMessage. The remaining
 * families mostly have fixed sentences, and what is still undecided is searched for a few words
 * before the general sentence is used. An error's own wording is returned here only after that
 * screen.
 */
#include "core/services/app/readable_error.h"

#include "core/services/app/catalog_load_error.h"
#include "core/services/app/error_class.h"
#include "core/services/downloads/download_failure_exception.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "l10n/app_localizations.h"

#include <QLocale>
#include <QRegularExpression>

#include <optional>

namespace oxlen {

bool looksLikeAddressOrCredentials(const QString& text) {
    // One match anywhere in the text is enough. The last branch needs a colon before the @, so
    // "name:pass@host" matches and "Status: 404" does not. The pattern is compiled once and shared
    // by later calls.
    static const QRegularExpression pattern(
        QStringLiteral(R"([a-z][a-z0-9+.\-]*://|www\.|[?&][^\s=&?]+=|[^\s:/@]+:[^\s@/]*@)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

namespace {

QString safeMessage(const QString& text, const AppLocalizations& l10n) {
    return looksLikeAddressOrCredentials(text) ? l10n.operationFailed() : text;
}

// The locale is fixed per language so that month names follow the app's language and not the
// system's. 5 March 2025 gives "March 5, 2025", "5 Mart 2025" or "5. März 2025".
QString longDate(const QDate& date, AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, u"MMMM d, yyyy");
        case AppLanguage::tr: return QLocale(QLocale::Turkish, QLocale::Turkey).toString(date, u"d MMMM yyyy");
        case AppLanguage::de: return QLocale(QLocale::German, QLocale::Germany).toString(date, u"d. MMMM yyyy");
    }
    // Reached only with a value outside the enumerators above; expiredMessage takes the empty text
    // as no date.
    return {};
}

// Returns nothing for a code it does not know, which lets readableError fall back to the message.
// Two codes cover two situations each, and the error's detail chooses between their sentences.
std::optional<QString> sourceMessage(const SourceError& e, const AppLocalizations& l10n) {
    const QString& code = e.code();
    if (code == u"sourceInvalidServer")
        return e.detail() == SourceErrorDetail::serverHasCredentials ? l10n.errorServerHasCredentials()
                                                                     : l10n.errorInvalidServer();
    if (code == u"sourceAuthFailed") return l10n.errorAuth();
    if (code == u"sourceAccountExpired") return expiredMessage(e.expiresAt(), l10n);
    if (code == u"sourceAccountDisabled") return l10n.errorAccountDisabled();
    if (code == u"sourceServerUnreachable") return catalogErrorMessage(serverUnreachableKind(e), l10n);
    if (code == u"sourceUnavailable") return l10n.errorUnavailable();
    if (code == u"sourceCredentialsMissing")
        return e.detail() == SourceErrorDetail::stbSecretsMissing ? l10n.errorStbCredentialsMissing()
                                                                  : l10n.errorCredentialsMissing();
    if (code == u"sourceLocalFileHasCredentials") return l10n.errorLocalFileHasCredentials();
    if (code == u"sourceStbPortalNotFound") return l10n.errorStbPortalNotFound();
    if (code == u"sourceStbMacRejected") return l10n.errorStbMacRejected();
    if (code == u"sourceStbAccountBlocked") return l10n.errorStbAccountBlocked();
    return std::nullopt;
}

std::optional<QString> playlistMessage(const M3uLoadException& e, const AppLocalizations& l10n) {
    const QString& code = e.code();
    if (code == u"playlistInvalidUrl") return l10n.errorPlaylistInvalidUrl();
    if (code == u"playlistDownloadFailed") return l10n.errorPlaylistDownloadFailed();
    // A status the error does not carry is shown as 0.
    if (code == u"playlistHttpStatus") return l10n.errorPlaylistHttpStatus(e.statusCode().value_or(0));
    if (code == u"playlistEmpty") return l10n.errorPlaylistEmpty();
    if (code == u"playlistParseFailed") return l10n.errorPlaylistParseFailed();
    if (code == u"noPlayableStream") return l10n.errorNoPlayableStream();
    if (code == u"playlistTooLarge") return l10n.errorPlaylistTooLarge();
    return std::nullopt;
}

std::optional<QString> downloadMessage(const QString& code, const AppLocalizations& l10n) {
    if (code.startsWith(u"downloadHttpStatus")) {
        bool ok = false;
        // The status follows the last colon: "downloadHttpStatus:404" gives 404. Without a colon
        // lastIndexOf returns -1, so the whole code is parsed, that fails and 0 is used.
        const int status = code.mid(code.lastIndexOf(u':') + 1).toInt(&ok);
        return l10n.errorDownloadHttpStatus(ok ? status : 0);
    }
    if (code == u"downloadInvalidUrl") return l10n.errorDownloadInvalidUrl();
    if (code == u"downloadEmpty") return l10n.errorDownloadEmpty();
    if (code == u"downloadHtmlPage") return l10n.errorDownloadHtmlPage();
    if (code == u"downloadNotVideo") return l10n.errorDownloadNotVideo();
    if (code == u"downloadRedirectSelf") return l10n.errorDownloadRedirectSelf();
    if (code == u"downloadRedirectUnsafe") return l10n.errorDownloadRedirectUnsafe();
    if (code == u"downloadRedirectInvalid") return l10n.errorDownloadRedirectInvalid();
    if (code == u"downloadRedirectLimit") return l10n.errorDownloadRedirectLimit();
    if (code == u"downloadResumeMismatch") return l10n.errorDownloadResumeMismatch();
    if (code == u"downloadInterrupted") return l10n.errorDownloadInterrupted();
    if (code == u"downloadOutOfSpace") return l10n.errorDownloadOutOfSpace();
    return std::nullopt;
}

}  // namespace

QString expiredMessage(const std::optional<QDateTime>& expiresAt, const AppLocalizations& l10n) {
    if (!expiresAt || !expiresAt->isValid()) return l10n.errorAccountExpired();
    // The day is taken in local time: 23:30 UTC on 31 January is already 1 February at UTC+1.
    const QString date = longDate(expiresAt->toLocalTime().date(), l10n.language());
    if (date.isEmpty()) return l10n.errorAccountExpired();
    return l10n.errorAccountExpiredOn(date);
}

QString readableError(const std::exception_ptr& error, const AppLocalizations& l10n) {
    try {
        const ErrorClass e(error);
        switch (e.family()) {
            case ErrorFamily::playlist:
                return playlistMessage(*e.playlist(), l10n).value_or(safeMessage(e.playlist()->message(), l10n));
            case ErrorFamily::download:
                return downloadMessage(e.download()->code(), l10n).value_or(safeMessage(e.download()->message(), l10n));
            case ErrorFamily::source:
                return sourceMessage(*e.source(), l10n).value_or(safeMessage(e.source()->message(), l10n));
            case ErrorFamily::format:
                // An empty format message leaves the switch and goes on to the word search below.
                if (!e.formatMessage().isEmpty()) return safeMessage(e.formatMessage(), l10n);
                break;
            case ErrorFamily::timeout: return l10n.errorTimeout();
            case ErrorFamily::socket: return l10n.errorPlaylistServerUnreachable();
            case ErrorFamily::http: return l10n.errorPlaylistServerNoResponse();
            default: break;
        }
        // This text is only searched, never shown. Lower case makes "SocketException" match, and
        // the order matters: a text with both "socket" and "timeout" becomes the network sentence.
        const QString text = e.text().toLower();
        if (text.contains(u"socket") || text.contains(u"network is unreachable")) return l10n.errorNetwork();
        if (text.contains(u"timeout")) return l10n.errorTimeout();
    } catch (...) {
    }
    // Also reached when classifying or translating threw, since the handler above swallows the
    // exception.
    return l10n.operationFailed();
}

}  // namespace oxlen
