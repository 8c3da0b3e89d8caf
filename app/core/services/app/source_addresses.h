#pragma once

// Readings of a typed source address that adding a source and the duplicate check share: the
// plain-http twin of an Xtream server and the Xtream account hidden in an M3U playlist URL.

#include <QString>

#include <optional>

namespace oxlen {

// An Xtream account found in an M3U URL; `server` holds no secret.
struct XtreamCredentials {
    QString server;
    QString username;
    QString password;
    bool operator==(const XtreamCredentials&) const = default;
};

// The normalised "http://" form of a server whose normalised form is https (a typed scheme is
// replaced); nothing for a server that normalises to http or does not normalise.
std::optional<QString> httpTwin(const QString& server);

// The account of an M3U URL of an Xtream panel: the server trimmed, user name and password as
// found. Nothing when there is none, or when the server is empty or still holds secrets or
// secret markers.
std::optional<XtreamCredentials> xtreamCredentialsFromM3u(const QString& url);

// Whether a portal address that the portal was reached under may replace the typed or stored one:
// the same scheme, host and port (an address without a scheme is http). A portal that moved to
// another server serves that session only; stored, the MAC would go there for good.
bool samePortalOrigin(const QString& used, const QString& stored);

}  // namespace oxlen
