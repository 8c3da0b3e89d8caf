#pragma once

// What the catalog screens say about the last failed catalog load: one kind per cause.

#include <QString>

#include <exception>

namespace oxlen {

class AppLocalizations;
class SourceError;

enum class CatalogLoadError {
    network,
    timeout,
    auth,
    unavailable,
    empty,
    tooLarge,
    credentialsMissing,
    localFileUnreadable,
    serverDown,
    notIptv,
    accountRejected,
    accountExpired,
    accountDisabled,
    stbPortalNotFound,
    stbMacRejected,
    stbAccountBlocked,
    stbCredentialsMissing,
    generic,
};

// Never fails: an unknown error is `generic`.
CatalogLoadError catalogLoadError(const std::exception_ptr& error);
QString catalogErrorMessage(CatalogLoadError kind, const AppLocalizations& l10n);

// The kind of a "sourceServerUnreachable" error, by its flags, detail and status.
CatalogLoadError serverUnreachableKind(const SourceError& error);

}  // namespace oxlen
