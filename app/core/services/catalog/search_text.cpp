#include "core/services/catalog/search_text.h"

#include "core/util/text_scan.h"
#include "l10n/app_localizations.h"
#include "l10n/display_format.h"

#include <QHash>

namespace oxlen {

int foldSearchUnit(char16_t c, char16_t out[2]) {
    char16_t f = c;
    if (c >= 0xDF && c <= 0x21B) {
        switch (c) {
            case 0xDF:
                out[0] = u's';
                out[1] = u's';
                return 2;
            case 0xE6:
                out[0] = u'a';
                out[1] = u'e';
                return 2;
            case 0x153:
                out[0] = u'o';
                out[1] = u'e';
                return 2;
            case 0xE0:
            case 0xE1:
            case 0xE2:
            case 0xE3:
            case 0xE4:
            case 0xE5:
            case 0x103:
            case 0x105: f = u'a'; break;
            case 0xE7:
            case 0x107:
            case 0x10D: f = u'c'; break;
            case 0xE8:
            case 0xE9:
            case 0xEA:
            case 0xEB:
            case 0x119:
            case 0x11B: f = u'e'; break;
            case 0xEC:
            case 0xED:
            case 0xEE:
            case 0xEF:
            case 0x131: f = u'i'; break;
            case 0xF1:
            case 0x144:
            case 0x148: f = u'n'; break;
            case 0xF2:
            case 0xF3:
            case 0xF4:
            case 0xF5:
            case 0xF6:
            case 0xF8:
            case 0x151: f = u'o'; break;
            case 0xF9:
            case 0xFA:
            case 0xFB:
            case 0xFC:
            case 0x16F:
            case 0x171: f = u'u'; break;
            case 0xFD:
            case 0xFF: f = u'y'; break;
            case 0x10F:
            case 0x111: f = u'd'; break;
            case 0x11F: f = u'g'; break;
            case 0x142: f = u'l'; break;
            case 0x159: f = u'r'; break;
            case 0x15B:
            case 0x15F:
            case 0x161:
            case 0x219: f = u's'; break;
            case 0x163:
            case 0x165:
            case 0x21B: f = u't'; break;
            case 0x17A:
            case 0x17C:
            case 0x17E: f = u'z'; break;
            default: break;
        }
    } else if (c >= 0x390 && c <= 0x3CE) {
        switch (c) {
            case 0x390:
            case 0x3AF:
            case 0x3CA: f = 0x3B9; break;
            case 0x3AC: f = 0x3B1; break;
            case 0x3AD: f = 0x3B5; break;
            case 0x3AE: f = 0x3B7; break;
            case 0x3B0:
            case 0x3CB:
            case 0x3CD: f = 0x3C5; break;
            case 0x3C2: f = 0x3C3; break;
            case 0x3CC: f = 0x3BF; break;
            case 0x3CE: f = 0x3C9; break;
            default: break;
        }
    }
    out[0] = f;
    return 1;
}

char32_t lowerCodePoint(char32_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
    // The full mapping gives "i" and a combining dot above, which every caller drops.
    if (c == 0x130) return u'i';
    return QChar::toLower(c);
}

namespace {

// Writes the normalised form of s[from..n) to `out`, continuing the state of the prefix.
qsizetype normalizeInto(const char16_t* s, qsizetype from, qsizetype n, char16_t* out, qsizetype o, bool inSpaceRun) {
    for (qsizetype i = from; i < n; ++i) {
        char16_t c = s[i];
        if (c < 0x80) {
            if (isSearchSpace(c)) {
                if (!inSpaceRun) out[o++] = u' ';
                inSpaceRun = true;
                continue;
            }
            out[o++] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
            inSpaceRun = false;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t lower = lowerCodePoint(QChar::surrogateToUcs4(c, s[i + 1]));
            ++i;
            if (QChar::requiresSurrogates(lower)) {
                out[o++] = QChar::highSurrogate(lower);
                out[o++] = QChar::lowSurrogate(lower);
            } else {
                out[o++] = char16_t(lower);
            }
            inSpaceRun = false;
            continue;
        }
        c = char16_t(lowerCodePoint(c));
        if (isCombiningMark(c)) continue;
        if (isSearchSpace(c)) {
            if (!inSpaceRun) out[o++] = u' ';
            inSpaceRun = true;
            continue;
        }
        o += foldSearchUnit(c, out + o);
        inSpaceRun = false;
    }
    return o;
}

// True when the unit at i is written unchanged by the normalisation (given the run state), and
// updates the state; false at the first unit that changes.
inline bool keepsUnit(const char16_t* s, qsizetype i, qsizetype n, bool& inSpaceRun) {
    const char16_t c = s[i];
    if (c < 0x80) {
        if (c == u' ') {
            if (inSpaceRun) return false;
            inSpaceRun = true;
            return true;
        }
        if ((c >= u'A' && c <= u'Z') || (c >= 0x09 && c <= 0x0D)) return false;
        inSpaceRun = false;
        return true;
    }
    if (QChar::isSurrogate(c)) {
        // A pair whose lower case differs changes; an unpaired surrogate stays as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1]);
            if (lowerCodePoint(cp) != cp) return false;
        }
        inSpaceRun = false;
        return true;
    }
    if (lowerCodePoint(c) != c || isCombiningMark(c) || isSearchSpace(c)) return false;
    char16_t folded[2];
    if (foldSearchUnit(c, folded) != 1 || folded[0] != c) return false;
    inSpaceRun = false;
    return true;
}

}  // namespace

QString normalizeForSearch(const QString& text) {
    const qsizetype n = text.size();
    if (n == 0) return QString();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    bool inSpaceRun = false;
    qsizetype i = 0;
    while (i < n && keepsUnit(s, i, n, inSpaceRun))
        i += (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) ? 2 : 1;
    if (i == n) return trimmedText(text);

    // Two units per input unit cover the two-unit foldings.
    QString out(2 * n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    std::copy(s, s + i, o);
    const qsizetype written = normalizeInto(s, i, n, o, i, inSpaceRun);
    out.truncate(written);
    return trimmedText(out);
}

bool hasCachedSearchKey(const MediaItem& item) {
    return item.textCache().searchKey() != nullptr;
}

const QString& searchKeyOf(const MediaItem& item) {
    if (const QString* cached = item.textCache().searchKey()) return *cached;
    const QString itemName = item.name();
    const QString itemGroup = item.group();
    const QString name = normalizeForSearch(itemName);
    const QString group = normalizeForSearch(itemGroup);
    QString key;
    key.reserve(name.size() + 1 + group.size());
    key += name;
    key += QChar(kSearchKeySeparator);
    key += group;
    // Decided here, once, so that a search over many items never reads their names and groups.
    const bool builtInLabels = isBuiltInDefaultName(itemName) || isBuiltInDefaultGroup(itemGroup);
    return item.textCache().storeSearchKey(std::move(key), builtInLabels);
}

QStringList searchTokens(const QString& query) {
    QStringList tokens;
    qsizetype start = 0;
    const qsizetype n = query.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || query[i] == u' ') {
            if (i > start) tokens.append(query.mid(start, i - start));
            start = i + 1;
        }
    }
    return tokens;
}

namespace {

// The unit before an occurrence in the group part ends a word (so the occurrence starts one).
constexpr bool isWordBoundaryUnit(char16_t c) {
    if (c < 0x80) return !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
    if (c <= 0xBF) return c != 0xAA && c != 0xB5 && c != 0xBA;
    if (c == 0xD7 || c == 0xF7) return true;
    return (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xD800 && c <= 0xDFFF) ||
           (c >= 0xFE00 && c <= 0xFE0F);
}

// The rest of matchesToken once the first occurrence `first` (not -1) is known.
bool matchesFromFirst(QStringView key, QStringView token, qsizetype separatorIndex, qsizetype first) {
    if (separatorIndex < 0 || first + token.size() <= separatorIndex) return true;
    qsizetype at = first > separatorIndex ? first : key.indexOf(token, separatorIndex + 1);
    while (at >= 0) {
        if (at == separatorIndex + 1 || isWordBoundaryUnit(key[at - 1].unicode())) return true;
        at = key.indexOf(token, at + 1);
    }
    return false;
}

}  // namespace

bool matchesToken(QStringView key, QStringView token, qsizetype separatorIndex) {
    const qsizetype first = key.indexOf(token);
    if (first < 0) return false;
    return matchesFromFirst(key, token, separatorIndex, first);
}

bool matchesSearchTokens(QStringView key, const QStringList& tokens) {
    // The separator is looked up at most once, and only as far as needed: a token found before
    // any U+001F lies in the name and matches without it; most keys fail their first token and
    // never need it at all.
    qsizetype separator = -2;  // -2: not known; -3: none before `searched`
    qsizetype searched = 0;
    for (const QString& token : tokens) {
        const qsizetype first = key.indexOf(token);
        if (first < 0) return false;
        const qsizetype end = first + token.size();
        if (separator == -3 || separator == -2) {
            if (end <= searched) continue;  // known to hold no separator up to `searched`
            const qsizetype found = key.left(end).indexOf(QChar(kSearchKeySeparator), searched);
            if (found < 0) {
                separator = -3;
                searched = end;
                continue;
            }
            separator = found;
        }
        if (!matchesFromFirst(key, token, separator, first)) return false;
    }
    return true;
}

namespace {

// Display labels to their normalised forms; a handful of built-in labels in practice.
const QString& labelKey(const QString& label) {
    static QHash<QString, QString> keys;
    auto it = keys.find(label);
    if (it == keys.end()) it = keys.insert(label, normalizeForSearch(label));
    return *it;
}

void appendPart(QString& text, QStringView part, const QString& raw, const QString& label) {
    text += part;
    if (label == raw) return;
    const QString& extra = labelKey(label);
    if (extra.isEmpty()) return;
    if (!part.isEmpty()) text += u' ';
    text += extra;
}

}  // namespace

const QString& mediaSearchText(const AppLocalizations& l10n, const MediaItem& item) {
    const QString& key = searchKeyOf(item);
    // Ordinary names and groups have no label of their own: no label texts are built for them.
    if (!item.textCache().hasBuiltInLabels()) return key;
    const QString name = item.name();
    const QString group = item.group();
    const QString nameLabel = displayName(l10n, name);
    const QString groupLabel = displayGroup(l10n, group);
    if (nameLabel == name && groupLabel == group) return key;
    if (const LocalizedSearchText* cached = item.textCache().localized();
        cached && cached->nameLabel == nameLabel && cached->groupLabel == groupLabel)
        return cached->text;
    const qsizetype separator = key.indexOf(QChar(kSearchKeySeparator));
    const QStringView namePart = separator < 0 ? QStringView(key) : QStringView(key).left(separator);
    const QStringView groupPart = separator < 0 ? QStringView() : QStringView(key).mid(separator + 1);
    QString text;
    appendPart(text, namePart, name, nameLabel);
    text += QChar(kSearchKeySeparator);
    appendPart(text, groupPart, group, groupLabel);
    return item.textCache().storeLocalized({groupLabel, nameLabel, std::move(text)});
}

}  // namespace oxlen
