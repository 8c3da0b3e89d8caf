/*
 * Derives a channel's initials and gradient colours from its label. For the initials, the label is
 * stripped of decoration, its letter variants are replaced by plain capitals, and the result is
 * split into words whose first characters are taken. The colours come from the label as given, so
 * a change in decoration can change the hue but not the initials.
 */
#include "core/services/tv/tv_monogram.h"

#include "core/services/tv/tv_labels.h"
#include "l10n/display_format.h"

#include <QHash>
#include <QRegularExpression>

#include <cstdint>

namespace oxlen {

namespace {
// Built on the first call and shared afterwards. Each value is an ASCII letter, which lets the
// caller replace one UTF-16 unit by one.
const QHash<char32_t, char32_t>& capitalLetters() {
    static const QHash<char32_t, char32_t> table = [] {
        // Small capitals, modifier capitals, modifier small letters.
        const std::pair<char32_t, char32_t> pairs[] = {
            {0x1D00, 'A'}, {0x0299, 'B'}, {0x1D04, 'C'}, {0x1D05, 'D'}, {0x1D07, 'E'}, {0xA730, 'F'}, {0x0262, 'G'},
            {0x029C, 'H'}, {0x026A, 'I'}, {0x1D0A, 'J'}, {0x1D0B, 'K'}, {0x029F, 'L'}, {0x1D0D, 'M'}, {0x0274, 'N'},
            {0x1D0F, 'O'}, {0x1D18, 'P'}, {0xA7AF, 'Q'}, {0x0280, 'R'}, {0xA731, 'S'}, {0x1D1B, 'T'}, {0x1D1C, 'U'},
            {0x1D20, 'V'}, {0x1D21, 'W'}, {0x028F, 'Y'}, {0x1D22, 'Z'},

            {0x1D2C, 'A'}, {0x1D2E, 'B'}, {0xA7F2, 'C'}, {0x1D30, 'D'}, {0x1D31, 'E'}, {0xA7F3, 'F'}, {0x1D33, 'G'},
            {0x1D34, 'H'}, {0x1D35, 'I'}, {0x1D36, 'J'}, {0x1D37, 'K'}, {0x1D38, 'L'}, {0x1D39, 'M'}, {0x1D3A, 'N'},
            {0x1D3C, 'O'}, {0x1D3E, 'P'}, {0xA7F4, 'Q'}, {0x1D3F, 'R'}, {0x1D40, 'T'}, {0x1D41, 'U'}, {0x2C7D, 'V'},
            {0x1D42, 'W'},

            {0x1D43, 'A'}, {0x1D47, 'B'}, {0x1D9C, 'C'}, {0x1D48, 'D'}, {0x1D49, 'E'}, {0x1DA0, 'F'}, {0x1D4D, 'G'},
            {0x02B0, 'H'}, {0x2071, 'I'}, {0x02B2, 'J'}, {0x1D4F, 'K'}, {0x02E1, 'L'}, {0x1D50, 'M'}, {0x207F, 'N'},
            {0x1D52, 'O'}, {0x1D56, 'P'}, {0x02B3, 'R'}, {0x02E2, 'S'}, {0x1D57, 'T'}, {0x1D58, 'U'}, {0x1D5B, 'V'},
            {0x02B7, 'W'}, {0x02E3, 'X'}, {0x02B8, 'Y'}, {0x1DBB, 'Z'},
        };
        QHash<char32_t, char32_t> out;
        for (const auto& [from, to] : pairs) out.insert(from, to);
        return out;
    }();
    return table;
}

// Takes both halves of a surrogate pair, as half a pair would not be a valid character. An empty
// piece gives an empty string.
QString firstCodePoint(const QString& piece) {
    if (piece.size() >= 2 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate()) return piece.left(2);
    return piece.left(1);
}
}  // namespace

QString tvMonogramInitials(const QString& label, QStringView locale) {
    const QString s = tvDisplayLabel(label);
    // The replacement has to come before initialsOf, whose prefix pattern knows only A-Z: "ᴛʀ:
    // Kanal" must read as "TR: Kanal" for the prefix to be skipped.
    const auto& table = capitalLetters();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Pairs are copied whole; an unpaired surrogate goes on to the table lookup and comes out
        // unchanged.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(s[++i]);  // no table entry lies outside the basic plane
            continue;
        }
        const auto it = table.constFind(c.unicode());
        out.append(it == table.constEnd() ? c : QChar(char16_t(*it)));
    }
    return ChannelInitials::initialsOf(out, locale);
}

QString ChannelInitials::initialsOf(const QString& text, QStringView locale) {
    // The colon or bar is required, so "TR: Kanal D" loses its prefix and gives "KD", while "TRT
    // 1" keeps its first word and gives "T1".
    static const QRegularExpression prefix(QStringLiteral("^\\s*[A-Za-z]{2,3}\\s*[:|]\\s*"));
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString rest = text;
    const auto match = prefix.match(rest);
    if (match.hasMatch()) rest.remove(match.capturedStart(), match.capturedLength());
    // Runs of characters other than letters and digits separate words, and empty pieces at the
    // ends are skipped, so each piece has a first character.
    const QStringList pieces = rest.split(separators, Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return QStringLiteral("?");
    QString initials = firstCodePoint(pieces[0]);
    if (pieces.size() >= 2) initials += firstCodePoint(pieces[1]);
    return upperForLocale(initials, locale);
}

TvMonogramColors tvMonogramColors(const QString& label) {
    std::uint32_t hash = 0;
    // The mask keeps the hash within 31 bits at each step. "AB" gives 65 * 31 + 66 = 2081, hence
    // hue 281.
    for (const QChar c : label) hash = (hash * 31u + c.unicode()) & 0x7FFFFFFFu;
    const int hue = int(hash % 360u);
    return {QColor::fromHslF(float(hue) / 360.0f, 0.32f, 0.30f),
            QColor::fromHslF(float((hue + 24) % 360) / 360.0f, 0.26f, 0.16f)};
}

}  // namespace oxlen
