#pragma once

// Small scanning helpers shared by the text parsers: the white-space set of the stored data's
// original runtime (Unicode White_Space plus the byte-order mark) and ASCII-only case tests.

#include <QString>
#include <QStringView>

namespace oxlen {

inline bool isTrimSpace(char16_t c) {
    if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return true;
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// ECMAScript white space, what "\s" matches in the patterns of the stored data's original runtime:
// the trim set without U+0085.
inline bool isEcmaSpace(char16_t c) {
    return c != 0x85 && isTrimSpace(c);
}

inline QStringView trimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text[begin].unicode())) ++begin;
    while (end > begin && isTrimSpace(text[end - 1].unicode())) --end;
    return text.mid(begin, end - begin);
}

// Trimmed copy that shares the data when nothing is cut.
inline QString trimmedText(const QString& text) {
    const QStringView view = trimmedView(text);
    if (view.size() == text.size()) return text;
    return view.toString();
}

inline char16_t asciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Equality after lower-casing ASCII letters of `text`; `lowerAscii` must already be lower case.
inline bool equalsAsciiLower(QStringView text, QLatin1StringView lowerAscii) {
    if (text.size() != lowerAscii.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (asciiLower(text[i].unicode()) != char16_t(uchar(lowerAscii[i].toLatin1()))) return false;
    return true;
}

// QStringView::contains(lowerAscii, Qt::CaseInsensitive), without the Unicode case folding for
// ASCII text (the usual URL); `lowerAscii` must be lower case and not empty.
inline bool containsCaseless(QStringView text, QLatin1StringView lowerAscii) {
    const qsizetype m = lowerAscii.size();
    const char16_t first = char16_t(uchar(lowerAscii[0].toLatin1()));
    bool found = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Some letters outside ASCII fold to ASCII ones.
        if (c >= 0x80) return text.contains(lowerAscii, Qt::CaseInsensitive);
        if (!found && asciiLower(c) == first && i + m <= text.size() && equalsAsciiLower(text.mid(i, m), lowerAscii))
            found = true;
    }
    return found;
}

constexpr bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
constexpr bool isAsciiAlpha(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
constexpr bool isAsciiAlnum(char16_t c) {
    return isAsciiDigit(c) || isAsciiAlpha(c);
}
// The URI character classes of RFC 3986.
constexpr bool isUriUnreserved(char16_t c) {
    return isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
constexpr bool isUriSubDelim(char16_t c) {
    switch (c) {
        case u'!':
        case u'$':
        case u'&':
        case u'\'':
        case u'(':
        case u')':
        case u'*':
        case u'+':
        case u',':
        case u';':
        case u'=': return true;
        default: return false;
    }
}
inline int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace oxlen
