#pragma once

// One sentence in the user's language for any failure. It never shows text that looks like an
// address, a query or credentials: a message of that shape becomes the general sentence.

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace oxlen {

class AppLocalizations;

// Never fails.
QString readableError(const std::exception_ptr& error, const AppLocalizations& l10n);

// The expiry sentence, with the date in the language's long form when there is one.
QString expiredMessage(const std::optional<QDateTime>& expiresAt, const AppLocalizations& l10n);

// True when `text` holds a URL scheme, "www.", a query pair or user information before an "@".
bool looksLikeAddressOrCredentials(const QString& text);

}  // namespace oxlen
