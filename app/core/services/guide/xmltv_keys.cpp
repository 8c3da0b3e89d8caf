/*
 * Turns ids and names into text keys that match when equal, with "i:" and "n:" keeping the two
 * kinds apart. Names are handled as code points, so a character outside the 16-bit range is tested
 * and kept whole. The loose key strips leading tags while capitals are still visible, then lowers
 * the rest, splits it into words and drops quality words from the end.
 */
#include "core/services/guide/xmltv_keys.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <array>

namespace oxlen {

namespace {

using CodePoints = QList<uint>;

// White space as the platform's trim and "\s" know it.
bool isWhite(uint c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

bool isLetterOrDigit(uint c) {
    return QChar::isLetterOrNumber(static_cast<char32_t>(c));
}

// The second test rules out characters without case, such as digits, so "24: " is not taken for a
// tag.
bool isCapital(uint c) {
    const auto ch = static_cast<char32_t>(c);
    return QChar::toUpper(ch) == ch && QChar::toLower(ch) != ch;
}

QString fromCodePoints(const CodePoints& points, qsizetype from, qsizetype to) {
    QString out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const auto c = static_cast<char32_t>(points[i]);
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return out;
}

// Runs of letters and digits of a lower-cased text.
QStringList wordParts(const QString& lowered) {
    QStringList parts;
    const CodePoints points = lowered.toUcs4();
    qsizetype start = -1;
    // Runs one step past the last character so that a word reaching the end of the text is closed
    // too.
    for (qsizetype i = 0; i <= points.size(); ++i) {
        const bool inWord = i < points.size() && isLetterOrDigit(points[i]);
        if (inWord && start < 0) start = i;
        if (!inWord && start >= 0) {
            parts.append(fromCodePoints(points, start, i));
            start = -1;
        }
    }
    return parts;
}

// Length of a country or provider tag at `pos` ("UK: ", "[DE] ", "TR - "), 0 when there is none.
qsizetype prefixLength(const CodePoints& text, qsizetype pos) {
    const qsizetype n = text.size();
    qsizetype i = pos;
    // The opening bracket is optional and isn't paired with the closing one: "DE] " counts as well
    // as "[DE] ".
    if (i < n && (text[i] == '[' || text[i] == '(' || text[i] == '|')) ++i;
    int capitals = 0;
    while (i < n && isCapital(text[i])) {
        ++capitals;
        ++i;
    }
    if (capitals < 2 || capitals > 3) return 0;
    while (i < n && isWhite(text[i])) ++i;
    if (i >= n) return 0;
    const uint c = text[i];
    // A dash ends a tag only after two capitals: "TR - " is one, but "XYZ - News" keeps its first
    // word.
    const bool separator =
        c == ':' || c == '|' || c == ']' || c == ')' || (capitals == 2 && (c == '-' || c == 0x2013 || c == 0x2014));
    if (!separator) return 0;
    ++i;
    while (i < n && isWhite(text[i])) ++i;
    return i - pos;
}

bool isQualityWord(const QString& part) {
    static const std::array<QStringView, 21> words = {
        u"hd",   u"fhd",   u"uhd",   u"sd",    u"hq",    u"lq",   u"4k",   u"8k",   u"fullhd", u"hevc", u"h264",
        u"h265", u"2160p", u"1440p", u"1080p", u"1080i", u"720p", u"576p", u"480p", u"50fps",  u"60fps"};
    return std::find(words.begin(), words.end(), QStringView(part)) != words.end();
}

}  // namespace

QString xmltvIdKey(QStringView itemId) {
    qsizetype cut = itemId.size();
    // The earlier mark wins: "News~2#1" is cut at 4 and gives "i:news". A mark at position 0
    // doesn't cut, which would leave an empty id.
    for (QChar mark : {QChar(u'#'), QChar(u'~')}) {
        const qsizetype at = itemId.indexOf(mark);
        if (at > 0) cut = std::min(cut, at);
    }
    return QStringLiteral("i:") + itemId.left(cut).toString().toLower();
}

QString xmltvChannelIdKey(QStringView channelId) {
    return QStringLiteral("i:") + channelId.toString().toLower();
}

std::optional<QString> xmltvNameKey(QStringView name) {
    const CodePoints points = name.toString().toLower().toUcs4();
    CodePoints kept;
    kept.reserve(points.size());
    for (uint c : points)
        if (isLetterOrDigit(c)) kept.append(c);
    // Without this, all names made only of symbols would share the bare key "n:".
    if (kept.isEmpty()) return std::nullopt;
    return QStringLiteral("n:") + fromCodePoints(kept, 0, kept.size());
}

std::optional<QString> xmltvLooseNameKey(QStringView name) {
    CodePoints text = name.toUcs4();
    qsizetype begin = 0, end = text.size();
    while (begin < end && isWhite(text[begin])) ++begin;
    while (end > begin && isWhite(text[end - 1])) --end;
    text = text.mid(begin, end - begin);

    qsizetype pos = 0;
    // "UK: DE - Sport 1" loses 4 and then 5 characters. A tag that makes up all the remaining text
    // is kept, so "[DE]" still has its letters.
    for (int round = 0; round < 2; ++round) {
        const qsizetype length = prefixLength(text, pos);
        if (length == 0 || pos + length >= text.size()) break;
        pos += length;
    }

    QStringList parts = wordParts(fromCodePoints(text, pos, text.size()).toLower());
    // The first word is never removed, so a channel named just "HD" keeps its name. "full" goes
    // only together with an "hd" after it: "Sport 1 Full HD" becomes "n:sport1".
    while (parts.size() >= 2 && isQualityWord(parts.last())) {
        const QString removed = parts.takeLast();
        if (removed == u"hd" && parts.size() >= 2 && parts.last() == u"full") parts.removeLast();
    }
    if (parts.isEmpty()) return std::nullopt;
    QString key = QStringLiteral("n:") + parts.join(QString());
    // An equal key would only repeat the same lookup.
    if (key == xmltvNameKey(name)) return std::nullopt;
    return key;
}

QStringList xmltvLookupKeys(QStringView itemId, QStringView itemName) {
    QStringList keys{xmltvIdKey(itemId)};
    if (auto key = xmltvNameKey(itemName)) keys.append(*key);
    if (auto key = xmltvLooseNameKey(itemName)) keys.append(*key);
    return keys;
}

}  // namespace oxlen
