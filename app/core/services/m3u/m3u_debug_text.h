#pragma once

// The technical text of M3U load failures, shown under "Technical details": the stage, the
// address and what the reply said, with every secret of the address masked wherever it shows.

#include "core/net/http_client.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace oxlen {

struct M3uDebugError {
    QString typeName;
    QString text;
};

// "stage=…", "url=…", "status=…", "headers=…" and, with an error, "error=<type>: <text>", one
// a line. Only content-type, content-length, location and server headers are shown.
QString m3uDebugText(QStringView stage, const QString& url, std::optional<int> status = std::nullopt,
                     const std::optional<net::HttpHeaders>& headers = std::nullopt,
                     const std::optional<M3uDebugError>& error = std::nullopt);

// The address with its Xtream-style credential segments, user info, sensitive query values and
// fragment masked or removed; "***" for a text that is no URI.
QString m3uMaskUrl(const QString& url);

// Masks URLs in a text, inline "name=value" secrets and every secret of the load's address.
QString m3uSanitize(const QString& text, const QString& url);
QString m3uSanitizeHeader(const QString& name, const QString& value, const QString& url);

// The secrets of an address in every written form they may take, longest first.
QStringList m3uSecretsOf(const QString& url);

}  // namespace oxlen
