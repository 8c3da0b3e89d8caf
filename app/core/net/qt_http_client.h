#pragma once

// The QNetworkAccessManager behind HttpClient.

#include "core/net/http_client.h"

#include <QNetworkReply>

namespace oxlen::net {

// Sorts a failed QNetworkReply into a TransportError. `message` is the reply's error text; the
// result carries it with any credentials of URLs in it removed.
TransportError classifyNetworkError(QNetworkReply::NetworkError code, const QString& message);

// Removes the user info (name and password) of every URL in a text.
QString withoutUrlCredentials(const QString& text);

}  // namespace oxlen::net
