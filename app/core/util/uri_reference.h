#pragma once

// An RFC 3986 URI reference split into its components, and its normal text form. The split
// works on the text as written (views into the caller's text); the normal form encodes what a
// component may not hold, normalises escapes (hex in upper case, escaped unreserved characters
// decoded), lower-cases scheme and host, drops a default port and removes dot segments. The
// normal form is what stored URLs and the keys of item ids are made of, so it must not change.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace oxlen {

// Where the components of a URI reference lie in its text (offsets; -1 for an absent query or
// fragment). The authority's parts are set only with an authority.
struct UriSplit {
    bool hasScheme = false;
    qsizetype schemeEnd = 0;
    bool hasAuthority = false;
    qsizetype userInfoBegin = 0, userInfoEnd = 0;  // equal when there is no "@"
    qsizetype hostBegin = 0, hostEnd = 0;
    qsizetype portBegin = 0, portEnd = 0;
    qsizetype pathBegin = 0, pathEnd = 0;
    qsizetype queryBegin = -1, queryEnd = -1;
    qsizetype fragmentBegin = -1;
};

// The split of UTF-8 bytes, by the same rules as UriReference::parse: nothing when the text
// cannot be a URI reference.
std::optional<UriSplit> splitUriUtf8(QByteArrayView bytes);

// The components of a URI in normal form; toString() writes them back.
struct UriParts {
    QString scheme;  // lower case, "" for a relative reference
    bool hasAuthority = false;
    QString userInfo;  // written with "@" only when non-empty
    QString host;
    std::optional<qint64> port;  // absent when not given or equal to the scheme's default
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    QString toString() const;
    // The port given, else 80 for http, 443 for https, 0 otherwise.
    qint64 effectivePort() const;
    // The percent-decoded pieces between the slashes of the path (a leading slash opens no
    // piece; empty pieces stay); a piece that does not decode stays as written.
    QStringList pathSegments() const;
    // Replaces the path with `segments`, each encoded as a path segment, after a leading "/"
    // when there is an authority or the old path started with one.
    void setPathSegments(const QStringList& segments);
};

class UriReference {
public:
    // Nothing when the text cannot be a URI reference: an invalid scheme, port or host, or a
    // general delimiter where the authority cannot hold one.
    static std::optional<UriReference> parse(QStringView text);

    // Raw components: views into the parsed text, which must outlive this object.
    bool hasScheme() const { return hasScheme_; }
    QStringView scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    QStringView userInfo() const { return userInfo_; }
    QStringView host() const { return host_; }
    QStringView path() const { return path_; }
    bool hasQuery() const { return hasQuery_; }
    QStringView query() const { return query_; }
    bool hasFragment() const { return hasFragment_; }
    QStringView fragment() const { return fragment_; }

    bool schemeIs(QLatin1StringView lowerCaseScheme) const;
    // True when the text is in normal form already, so that the raw components are the normal
    // ones (it may answer false for some normal texts: escapes are not looked into).
    bool isNormal() const;
    QStringView port() const { return port_; }
    bool hasPort() const { return hasPort_; }
    UriParts normalized() const;
    QString normalizedPath() const;
    // The normal-form path without a copy when the path is normal already; else the normal form
    // written into `storage`.
    QStringView normalPath(QString& storage) const;
    QString normalizedQuery() const;
    QString normalizedUserInfo() const;

private:
    bool hasScheme_ = false;
    bool hasAuthority_ = false;
    bool hasQuery_ = false;
    bool hasFragment_ = false;
    bool hasAt_ = false;
    bool hasPort_ = false;
    QStringView scheme_;
    QStringView userInfo_;
    QStringView host_;
    QStringView port_;
    QStringView path_;
    QStringView query_;
    QStringView fragment_;
};

// The value of a query parameter by its decoded name, as a decoding query reader sees it: the
// last occurrence wins, a piece without "=" has the empty value, a piece that does not decode
// is left out.
std::optional<QString> uriQueryParameter(QStringView query, QStringView name);

// The percent-decoded path segments of a normal-form path (see UriParts::pathSegments).
QStringList uriPathSegments(QStringView normalizedPath);

}  // namespace oxlen
