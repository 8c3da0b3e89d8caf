#pragma once

#include "core/models/media.h"

#include <QString>
#include <QStringList>

namespace oxlen {

class AppLocalizations;

// The separator between the name part and the group part of a search key.
inline constexpr char16_t kSearchKeySeparator = 0x1F;

// The white space of the search and sort texts: U+0009..U+000D, U+0020, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
constexpr bool isSearchSpace(char16_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0) return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

constexpr bool isCombiningMark(char16_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

// Folds one lower-cased code unit by the search table (accents, ligatures, Greek tonos and final
// sigma) into `out`; returns the number of units written (1 or 2).
int foldSearchUnit(char16_t c, char16_t out[2]);

// Lower case of one code point, independent of locale ("İ" gives "i").
char32_t lowerCodePoint(char32_t c);

// Case, accents, ligatures and white space folded; trimmed. "" for "". A text that is already
// normalised comes back without a copy.
QString normalizeForSearch(const QString& text);

// normalizeForSearch(name) + U+001F + normalizeForSearch(group), computed once per item object
// and kept inside it. Event loop only.
const QString& searchKeyOf(const MediaItem& item);
inline const QString& searchKeyOf(const MediaItemPtr& item) {
    return searchKeyOf(*item);
}
bool hasCachedSearchKey(const MediaItem& item);

// The tokens of an already normalised query: split at each space, empty pieces dropped.
QStringList searchTokens(const QString& query);

// One token against a key whose separator sits at `separatorIndex` (-1 when it has none): a match
// anywhere in the name part, or at a word start in the group part.
bool matchesToken(QStringView key, QStringView token, qsizetype separatorIndex);

// Every token matches (an empty list matches every key).
bool matchesSearchTokens(QStringView key, const QStringList& tokens);

// The search key extended with the normalised display labels of built-in names, so that a search
// in English or German finds them too. Cached per item object while the labels stay the same; the
// reference stays valid while the item lives and until the next call for it in another language.
const QString& mediaSearchText(const AppLocalizations& l10n, const MediaItem& item);

}  // namespace oxlen
