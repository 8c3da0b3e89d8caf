/*
 * Encodes and decodes percent escapes by way of UTF-8 bytes. The three encoders share encodeWith
 * and differ only in the predicate for characters left alone and in how a blank is written.
 * Decoding gathers escaped and literal characters into one byte buffer and checks it as UTF-8 at
 * the end, so it succeeds or fails as a whole. In both directions a text with nothing to convert
 * is returned as it is.
 */
#include "core/util/percent_encoding.h"

#include "core/util/text_scan.h"
#include "core/util/utf8.h"

#include <QByteArray>

namespace oxlen {

namespace {

bool isUnreserved2396(char16_t c) {
    return isAsciiAlnum(c) || c == u'-' || c == u'_' || c == u'.' || c == u'!' || c == u'~' || c == u'*' ||
           c == u'\'' || c == u'(' || c == u')';
}

bool isPathSegmentChar(char16_t c) {
    return isUriUnreserved(c) || isUriSubDelim(c) || c == u':' || c == u'@';
}

// `keep` decides per UTF-16 unit and must accept ASCII only, since whatever it accepts is copied
// unescaped. "é" becomes "%C3%A9".
template <class Keep>
QString encodeWith(QStringView text, Keep keep, bool spaceAsPlus) {
    qsizetype i = 0;
    while (i < text.size() && keep(text[i].unicode())) ++i;
    if (i == text.size()) return text.toString();
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + 16);
    out.append(text.left(i));
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (keep(c)) {
            out.append(QChar(c));
            ++i;
            continue;
        }
        // A literal "+" is not in the kept set used with this option, so it turns into "%2B" and
        // cannot be confused with a blank.
        if (spaceAsPlus && c == u' ') {
            out.append(u'+');
            ++i;
            continue;
        }
        // One code point (a surrogate pair when complete) as UTF-8 bytes.
        qsizetype len = 1;
        // Both halves of a pair must be converted together, as neither half is a character by
        // itself.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate()) len = 2;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        for (char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            out.append(u'%');
            out.append(QLatin1Char(hex[u >> 4]));
            out.append(QLatin1Char(hex[u & 0xF]));
        }
        i += len;
    }
    return out;
}

}  // namespace

std::optional<QString> percentDecode(QStringView text, bool plusAsSpace) {
    qsizetype first = 0;
    while (first < text.size()) {
        const char16_t c = text[first].unicode();
        if (c == u'%' || (plusAsSpace && c == u'+')) break;
        ++first;
    }
    // No escape was found, so there are no bytes to check and the text is returned directly.
    if (first == text.size()) return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    bytes.append(text.left(first).toUtf8());
    qsizetype i = first;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            // Two digits must follow: "%4" at the end fails, while "%41" ending exactly at the end
            // passes.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1].unicode());
            const int lo = hexValue(text[i + 2].unicode());
            if (hi < 0 || lo < 0) return std::nullopt;
            // One character may span several escapes. "%C3%A9" adds two bytes that mean "é" only
            // together, so nothing can be decoded here yet.
            bytes.append(char(hi * 16 + lo));
            i += 3;
        } else if (plusAsSpace && c == u'+') {
            bytes.append(' ');
            ++i;
        } else if (c < 0x80) {
            qsizetype j = i + 1;
            while (j < text.size()) {
                const char16_t d = text[j].unicode();
                if (d >= 0x80 || d == u'%' || (plusAsSpace && d == u'+')) break;
                ++j;
            }
            bytes.append(text.mid(i, j - i).toLatin1());
            i = j;
        } else {
            // The whole run outside ASCII is converted at once, which keeps surrogate pairs
            // intact.
            qsizetype j = i + 1;
            while (j < text.size() && text[j].unicode() >= 0x80) ++j;
            bytes.append(text.mid(i, j - i).toUtf8());
            i = j;
        }
    }
    return decodeUtf8Strict(bytes);
}

QString percentDecodeOrRaw(QStringView text, bool plusAsSpace) {
    // One bad escape leaves the entire text raw: "a%20b%" comes back unchanged, with "%20" still
    // in it.
    if (auto decoded = percentDecode(text, plusAsSpace)) return std::move(*decoded);
    return text.toString();
}

QString encodeUriComponent(QStringView text) {
    return encodeWith(text, isUnreserved2396, false);
}

QString encodeQueryComponent(QStringView text) {
    return encodeWith(text, isUriUnreserved, true);
}

QString encodePathSegment(QStringView text) {
    return encodeWith(text, isPathSegmentChar, false);
}

bool containsPercentEscape(QStringView text) {
    // The bound leaves room for both digits, so texts shorter than three characters give false.
    for (qsizetype i = 0; i + 2 < text.size(); ++i)
        if (text[i] == u'%' && hexValue(text[i + 1].unicode()) >= 0 && hexValue(text[i + 2].unicode()) >= 0)
            return true;
    return false;
}

}  // namespace oxlen
