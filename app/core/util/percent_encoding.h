#pragma once

// Percent-encoding of URI components in UTF-8, with the character sets of the stored data's
// original runtime so that encoded texts (which enter ids and stored URLs) stay the same.

#include <QString>
#include <QStringView>

#include <optional>

namespace oxlen {

// Decodes "%XX" escapes as UTF-8 (and "+" as a blank when `plusAsSpace`). Nothing when an
// escape is malformed or the bytes are not well-formed UTF-8. Characters outside ASCII pass.
std::optional<QString> percentDecode(QStringView text, bool plusAsSpace = false);
// percentDecode, or the text itself when it does not decode.
QString percentDecodeOrRaw(QStringView text, bool plusAsSpace = false);

// Everything but the RFC 2396 unreserved characters (A-Z a-z 0-9 - _ . ! ~ * ' ( )) encoded.
QString encodeUriComponent(QStringView text);
// Blank as "+", everything but the RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) encoded.
QString encodeQueryComponent(QStringView text);
// A path segment: unreserved, sub-delimiters, ":" and "@" stay; the rest is encoded.
QString encodePathSegment(QStringView text);

// True when the text holds "%" followed by two hexadecimal digits.
bool containsPercentEscape(QStringView text);

}  // namespace oxlen
