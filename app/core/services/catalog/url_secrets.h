#pragma once

// Every URL stored outside the secure store carries "***" in place of its secrets; these functions
// mask, detect and restore those secrets. They keep no state and never throw, so any thread may
// call them. Parsers use them without reaching the store.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

#include "core/util/uri_reference.h"

namespace oxlen {

// The user name and password found in an M3U or Xtream address, with the address masked.
struct M3uCredentials {
    QString maskedEndpoint;
    QString password;
    QString username;
};

// A query key (as written) that names a credential: decoded as a form component, lower-cased
// and stripped of "_" and "-", it is one of the known secret names (password, token, ...).
bool isSensitiveQueryKey(QStringView key);

// The URL with user info, sensitive query values and Xtream-style credential path segments
// replaced by "***". Unchanged, character for character, when nothing is sensitive or the
// text is no absolute URL with an authority.
QString maskSensitiveUrl(const QString& url);
// Stream and artwork URLs of stored catalogs: a live/movie/series path counts only as a
// complete stream path (kind, two segments, numeric stream id at the end).
QString maskSensitiveMediaUrl(const QString& url);
// The same for an M3U stream line whose header options start at `addressEnd`: the stream path is
// judged on the address alone, and the options stay in the text (masked like any other part).
QString maskSensitiveStreamLine(const QString& line, qsizetype addressEnd);
bool hasSensitiveUrl(const QString& url);
bool hasSensitiveMediaUrl(const QString& url);

// True when an http, https or oxlen-xtream URL carries "***" (or "%2A%2A%2A") as its user
// info, a query value or a path segment.
bool hasSensitiveMarkers(const QString& url);

// The credentials of a get.php query, of user info or of an Xtream path, or nothing.
std::optional<M3uCredentials> extractM3uCredentials(const QString& url);

// A full URL read once for restoring the many stored URLs of its source: everything taken from
// it does not depend on the URL being restored. Immutable, so threads may share one.
class RestoreSource {
public:
    explicit RestoreSource(const QString& fullUrl);

    const QString& text() const { return text_; }
    // False when the text is empty or no URI reference: nothing is restored from it.
    bool usable() const { return parts_.has_value(); }
    // The scheme as written, lower-cased ("" when unusable).
    const QString& scheme() const { return scheme_; }
    bool hasMarkers() const { return hasMarkers_; }
    const std::optional<M3uCredentials>& credentials() const { return credentials_; }
    // The non-empty path segments that restored paths line up with.
    const QStringList& segments() const { return segments_; }

private:
    friend QString restoreSensitiveUrlMarkers(const QString&, const RestoreSource&, bool);

    struct ListCredentials {
        QString password;
        QString username;
    };

    // A complete stream path whose account is the Xtream list account of this source.
    std::optional<QString> restoreStreamPath(UriParts parts, QStringList segments, bool allowHostChange) const;

    QString text_;
    QString scheme_;
    std::optional<UriParts> parts_;
    QStringList segments_;                     // non-empty path segments
    QString queryPath_;                        // the path as query restoring compares it
    QHash<QString, QStringList> queryValues_;  // by normalised key, in order
    std::optional<ListCredentials> listCredentials_;
    std::optional<M3uCredentials> credentials_;
    bool hasMarkers_ = false;
};

// A stream id as the last segment of a complete stream path: "^\d+(\.[A-Za-z0-9]+)?$".
bool isStreamIdSegment(QStringView segment);

// `url` with its markers replaced by the secrets of `fullUrl` (a URL of the same source that
// still holds them) where the two fit; markers nothing backs stay. Stream URLs may move to
// another host of the same account when `allowStreamHostChange` is set.
QString restoreSensitiveUrlMarkers(const QString& url, const QString& fullUrl, bool allowStreamHostChange = false);
QString restoreSensitiveUrlMarkers(const QString& url, const RestoreSource& source, bool allowStreamHostChange = false);

// An address for a log line: maskSensitiveUrl, and besides what a stored address hides the
// account of a catch-up path ("timeshift/<user>/<password>/…") and of a panel's short form
// ("/<user>/<password>/<stream id>"), the values of a portal's credential keys ("mac", "sn",
// "…token", ...) and MAC-like values wherever they stand.
QString maskUrlForLog(const QString& url);

// The secrets an address carries where maskUrlForLog finds them, decoded: its user info, the
// values of its credential query keys and the account of its credential path. Empty for a text
// that is no absolute address.
QStringList secretsInUrl(const QString& url);

}  // namespace oxlen
