/*
 * Builds sort keys for which plain code-unit comparison gives Turkish alphabetical order.
 * sortKeyOf walks the text once: it lower-cases, collapses white space, folds other accents
 * through the search table and moves each resulting unit to its rank. Combining marks are handled
 * after the unit before them has been ranked, so composeUnit compares ranks, not letters.
 * sortTexts computes one key per text and sorts indexes by it.
 */
#include "core/services/catalog/sort_text.h"

#include "core/services/catalog/search_text.h"

#include <algorithm>
#include <vector>

namespace oxlen {

namespace {

// The Turkish lower case: "I" is dotless, "İ" dotted.
char32_t turkishLower(char32_t c) {
    // "I" has to be caught before the locale-free rule, so that it ranks with ı (0x6B) and not
    // with i (0x6C).
    if (c == u'I') return 0x131;
    if (c == 0x130) return u'i';
    return lowerCodePoint(c);
}

// The letters that keep their own place in the order instead of folding onto their base letter.
constexpr bool isTurkishLetter(char16_t c) {
    return c == 0xE7 || c == 0x11F || c == 0x131 || c == 0xF6 || c == 0x15F || c == 0xFC;
}

// Opens a gap after c, g, h, o, s and u for the six Turkish letters by shifting the units above: ç
// takes 0x64, so d (0x64) moves to 0x65, and z (0x7A) ends at 0x80. The shift only grows, so the
// other units keep their relative order.
constexpr char16_t rankUnit(char16_t u) {
    switch (u) {
        case 0xE7: return 0x64;   // ç
        case 0x11F: return 0x69;  // ğ
        case 0x131: return 0x6B;  // ı
        case 0xF6: return 0x73;   // ö
        case 0x15F: return 0x78;  // ş
        case 0xFC: return 0x7B;   // ü
        default: break;
    }
    if (u <= 0x63) return u;
    if (u <= 0x67) return u + 1;
    if (u == 0x68) return 0x6A;
    if (u <= 0x6F) return u + 3;
    if (u <= 0x73) return u + 4;
    if (u <= 0x75) return u + 5;
    // From 0xFFFA on, adding 6 would wrap past 0xFFFF, so these units share the top rank.
    return u >= 0xFFFA ? char16_t(0xFFFF) : char16_t(u + 6);
}

// A combining mark after a single key unit may turn it into the key of a Turkish letter.
char16_t composeUnit(char16_t last, char16_t mark) {
    switch (mark) {
        case 0x327:  // cedilla
            if (last == rankUnit(u'c')) return rankUnit(0xE7);
            if (last == rankUnit(u's')) return rankUnit(0x15F);
            break;
        case 0x306:  // breve
            if (last == rankUnit(u'g')) return rankUnit(0x11F);
            break;
        case 0x308:  // diaeresis
            if (last == rankUnit(u'o')) return rankUnit(0xF6);
            if (last == rankUnit(u'u')) return rankUnit(0xFC);
            break;
        case 0x307:  // dot above
            if (last == rankUnit(0x131)) return rankUnit(u'i');
            break;
        default: break;
    }
    return last;
}

}  // namespace

QString sortKeyOf(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) return QString();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    // Room for the worst case: one input unit writes at most two, and a pending space is paid for
    // by the white space unit it came from.
    QString key(2 * n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    qsizetype o = 0;
    bool pendingSpace = false;
    bool lastWroteTwo = false;

    auto writeUnit = [&](char16_t u) {
        if (pendingSpace) {
            out[o++] = u' ';
            pendingSpace = false;
        }
        char16_t folded[2];
        int count = 1;
        // Turkish letters skip the fold, which would take their accent and with it their own rank.
        if (isTurkishLetter(u))
            folded[0] = u;
        else
            count = foldSearchUnit(u, folded);
        for (int k = 0; k < count; ++k) out[o++] = rankUnit(folded[k]);
        lastWroteTwo = count == 2;
    };

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t lower = turkishLower(QChar::surrogateToUcs4(c, s[i + 1]));
            ++i;
            if (QChar::requiresSurrogates(lower)) {
                writeUnit(QChar::highSurrogate(lower));
                writeUnit(QChar::lowSurrogate(lower));
                lastWroteTwo = false;  // one character, one unit per code unit
            } else {
                writeUnit(char16_t(lower));
            }
            continue;
        }
        const char16_t lower = char16_t(turkishLower(c));
        if (isSearchSpace(lower)) {
            // The space is written only when a further unit follows, which drops leading and
            // trailing runs.
            if (o > 0) pendingSpace = true;
            continue;
        }
        if (isCombiningMark(lower)) {
            // After a space, a two-unit fold or nothing, a mark has no single base unit to change
            // and is dropped.
            if (pendingSpace || lastWroteTwo || o == 0) continue;
            out[o - 1] = composeUnit(out[o - 1], lower);
            continue;
        }
        writeUnit(lower);
    }
    key.truncate(o);
    return key;
}

QStringList sortTexts(const QStringList& texts) {
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) keyed.emplace_back(sortKeyOf(texts[i]), i);
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (const int c = QStringView(a.first).compare(QStringView(b.first)); c != 0) return c < 0;
        return QStringView(texts[a.second]).compare(QStringView(texts[b.second])) < 0;
    });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (const auto& entry : keyed) sorted.append(texts[entry.second]);
    return sorted;
}

}  // namespace oxlen
