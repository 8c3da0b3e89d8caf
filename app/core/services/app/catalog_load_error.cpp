/*
 * Sorts the exception of a failed load into one kind, and turns a kind into a localised text. The
 * error's family decides first. Source and playlist errors are then told apart by their string
 * code, and an unreachable server by its flags, detail and status. Codes that match nothing end as
 * generic, which has a text of its own, so there is something to show for an unknown failure too.
 */
#include "core/services/app/catalog_load_error.h"

#include "core/services/app/error_class.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/xtream/source_error.h"
#include "l10n/app_localizations.h"

namespace oxlen {

CatalogLoadError serverUnreachableKind(const SourceError& error) {
    // The order of these tests decides: a timeout or a known detail wins over a status that the
    // same error may carry.
    if (error.timedOut()) return CatalogLoadError::timeout;
    if (error.detail() == SourceErrorDetail::offline) return CatalogLoadError::network;
    if (error.detail() == SourceErrorDetail::throttled) return CatalogLoadError::serverDown;
    if (const auto status = error.statusCode()) {
        if (*status == 401 || *status == 403) return CatalogLoadError::accountRejected;
        // 408 (request timeout) and 429 (too many requests) are client errors by number but pass
        // with time, so they count with 503 as a server that is down. A 404 falls through to
        // notIptv.
        if (*status >= 500 || *status == 408 || *status == 429) return CatalogLoadError::serverDown;
        return CatalogLoadError::notIptv;
    }
    // Without a status, whether a retry makes sense is the last thing left to tell a server in
    // trouble from a wrong address.
    return error.retryable() ? CatalogLoadError::serverDown : CatalogLoadError::notIptv;
}

namespace {

CatalogLoadError sourceKind(const SourceError& e) {
    const QString& code = e.code();
    if (code == u"sourceAuthFailed") return CatalogLoadError::auth;
    if (code == u"sourceAccountExpired") return CatalogLoadError::accountExpired;
    if (code == u"sourceAccountDisabled") return CatalogLoadError::accountDisabled;
    if (code == u"sourceServerUnreachable") return serverUnreachableKind(e);
    if (code == u"sourceUnavailable") return CatalogLoadError::unavailable;
    // One code covers two kinds of source, and the detail tells which credentials are missing.
    if (code == u"sourceCredentialsMissing")
        return e.detail() == SourceErrorDetail::stbSecretsMissing ? CatalogLoadError::stbCredentialsMissing
                                                                  : CatalogLoadError::credentialsMissing;
    if (code == u"sourceStbPortalNotFound") return CatalogLoadError::stbPortalNotFound;
    if (code == u"sourceStbMacRejected") return CatalogLoadError::stbMacRejected;
    if (code == u"sourceStbAccountBlocked") return CatalogLoadError::stbAccountBlocked;
    return CatalogLoadError::generic;
}

CatalogLoadError playlistKind(const M3uLoadException& e) {
    // Tested before the code, so a playlistDownloadFailed with status 403 becomes auth and not
    // network.
    if (const auto status = e.statusCode(); status && (*status == 401 || *status == 403)) return CatalogLoadError::auth;
    const QString& code = e.code();
    if (code == u"playlistEmpty") return CatalogLoadError::empty;
    if (code == u"playlistTooLarge") return CatalogLoadError::tooLarge;
    if (code == u"playlistDownloadFailed") return CatalogLoadError::network;
    return CatalogLoadError::generic;
}

}  // namespace

CatalogLoadError catalogLoadError(const std::exception_ptr& error) {
    const ErrorClass e(error);
    switch (e.family()) {
        case ErrorFamily::timeout: return CatalogLoadError::timeout;
        case ErrorFamily::socket: return CatalogLoadError::network;
        // Each pointer is read only under the family it belongs to; keep the two cases in step
        // with ErrorClass.
        case ErrorFamily::source: return sourceKind(*e.source());
        case ErrorFamily::playlist: return playlistKind(*e.playlist());
        default: return CatalogLoadError::generic;
    }
}

QString catalogErrorMessage(CatalogLoadError kind, const AppLocalizations& l10n) {
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a new kind without a text. Generic leaves the switch for the shared text at the end.
    switch (kind) {
        case CatalogLoadError::network: return l10n.errorNetwork();
        case CatalogLoadError::timeout: return l10n.errorTimeout();
        case CatalogLoadError::auth: return l10n.errorAuth();
        case CatalogLoadError::unavailable: return l10n.errorUnavailable();
        case CatalogLoadError::empty: return l10n.errorPlaylistEmpty();
        case CatalogLoadError::tooLarge: return l10n.errorPlaylistTooLarge();
        case CatalogLoadError::credentialsMissing: return l10n.errorCredentialsMissing();
        // None of the mappings above yields this kind; it gets here when a caller passes it
        // directly.
        case CatalogLoadError::localFileUnreadable: return l10n.errorLocalFileUnreadable();
        case CatalogLoadError::serverDown: return l10n.errorServerDown();
        case CatalogLoadError::notIptv: return l10n.errorNotIptv();
        case CatalogLoadError::accountRejected: return l10n.errorAccountRejected();
        case CatalogLoadError::accountExpired: return l10n.errorAccountExpired();
        case CatalogLoadError::accountDisabled: return l10n.errorAccountDisabled();
        case CatalogLoadError::stbPortalNotFound: return l10n.errorStbPortalNotFound();
        case CatalogLoadError::stbMacRejected: return l10n.errorStbMacRejected();
        case CatalogLoadError::stbAccountBlocked: return l10n.errorStbAccountBlocked();
        case CatalogLoadError::stbCredentialsMissing: return l10n.errorStbCredentialsMissing();
        case CatalogLoadError::generic: break;
    }
    return l10n.operationFailed();
}

}  // namespace oxlen
