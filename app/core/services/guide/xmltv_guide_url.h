#pragma once

// Where the XMLTV guide of an M3U playlist is: named in the playlist's first line
// (url-tvg / x-tvg-url), or, for a panel's get.php list, the panel's xmltv.php.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <optional>

namespace oxlen {

// An absolute http or https address with a host.
bool isHttpUrl(QStringView text);

// The guide address of a playlist's first line (its bytes up to the line feed): the line must
// start with "#EXTM3U" (after a byte-order mark and blanks); the first url-tvg or x-tvg-url value
// with an absolute http(s) address among its comma-separated pieces gives it.
std::optional<QUrl> xmltvUrlFromHeader(QByteArrayView firstLine);

// Gathers a playlist's first line from the chunks of its body as they come: a chunk with a line
// feed adds what comes before it and ends the read; any other chunk is added whole, and reading
// goes on while at most `maxBytes` are gathered. The chunk that crosses the limit counts whole.
class XmltvHeaderLine {
public:
    explicit XmltvHeaderLine(qint64 maxBytes) : maxBytes_(maxBytes) {}
    // True to read on.
    bool add(QByteArrayView chunk);
    const QByteArray& bytes() const { return bytes_; }

private:
    qint64 maxBytes_;
    QByteArray bytes_;
};

// For ".../get.php?username=U&password=P...": ".../xmltv.php?username=U&password=P".
std::optional<QUrl> xmltvFallbackUrl(QStringView playlistUrl);

}  // namespace oxlen
