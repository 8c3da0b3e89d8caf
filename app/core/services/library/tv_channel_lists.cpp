/*
 * Resolves channel selections, numbers channels, and cleans labels for display. A selection key is
 * either plain group text or a key starting with a NUL character. That first character decides
 * whether channels are picked by group or looked up by id, so the functions that build keys and
 * those that test them must agree on the prefixes. The functions share no mutable state, so they
 * can be called in any order.
 */
#include "core/services/library/tv_channel_lists.h"

#include <QRegularExpression>

#include <algorithm>

namespace oxlen {

namespace {

// Appended as a QChar because a C string literal with a leading NUL would be read as empty by
// QLatin1String.
const QChar kNul(u'\0');

bool isListKey(const QString& key) {
    return key.startsWith(QString(kNul) + QLatin1String("list:"));
}
bool isFavoritesKey(const QString& key) {
    return key == tvFavoritesKey();
}

// Null items are skipped. When two items have the same id, the later one replaces the earlier one.
QHash<QString, MediaItemPtr> itemsById(const MediaList& live) {
    QHash<QString, MediaItemPtr> byId;
    byId.reserve(static_cast<qsizetype>(live.size()));
    for (const MediaItemPtr& item : live)
        if (item) byId.insert(item->id(), item);
    return byId;
}

bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

// Covers box drawing, block elements and geometric shapes, the two stars, common ASCII rules and
// bullets, and white space.
bool isDecoration(char32_t c) {
    if (c >= 0x2500 && c <= 0x25FF) return true;
    if (c == 0x2605 || c == 0x2606) return true;
    switch (c) {
        case U'-':
        case U'=':
        case U'_':
        case U'*':
        case U'~':
        case U'#':
        case U'|':
        case 0x2022:
        case 0x00B7:
        case U':':
        case U'>':
        case U'<': return true;
        default: return isSpace(c);
    }
}

// These characters only alter how the character before them is drawn, so they are stripped
// together with a decoration and not by themselves.
bool isVariationSelector(char32_t c) {
    return c == 0xFE0E || c == 0xFE0F;
}

}  // namespace

QString tvFavoritesKey() {
    return QString(kNul) + QLatin1String("fav");
}
QString tvExtraListKey(const QString& listId) {
    return QString(kNul) + QLatin1String("list:") + listId;
}

// A group keeps the order of `live`, while favourites and saved lists keep the order of `ids`. Ids
// without a live channel are dropped, and an id listed twice gives its channel twice.
MediaList tvLiveChannelsOf(const MediaList& live, const QStringList& ids, const std::optional<QString>& key) {
    if (!key) return live;
    if (!isFavoritesKey(*key) && !isListKey(*key)) {
        MediaList inGroup;
        for (const MediaItemPtr& item : live)
            if (item && item->group() == *key) inGroup.push_back(item);
        return inGroup;
    }
    const QHash<QString, MediaItemPtr> byId = itemsById(live);
    MediaList listed;
    for (const QString& id : ids) {
        const auto found = byId.constFind(id);
        if (found != byId.cend()) listed.push_back(*found);
    }
    return listed;
}

std::optional<QString> tvExtraListIdOf(const std::optional<QString>& key) {
    if (!key || !isListKey(*key)) return std::nullopt;
    // 6 is the length of the prefix: one NUL plus the five characters of "list:".
    return key->mid(6);
}

std::vector<std::pair<MediaList, SavedList>> tvLiveExtraLists(const MediaList& live,
                                                              const std::vector<SavedList>& lists) {
    std::vector<std::pair<MediaList, SavedList>> result;
    if (lists.empty()) return result;
    const QHash<QString, MediaItemPtr> byId = itemsById(live);
    for (const SavedList& list : lists) {
        MediaList channels;
        for (const QString& id : list.items) {
            const auto found = byId.constFind(id);
            if (found != byId.cend()) channels.push_back(*found);
        }
        // A saved list with no live channel left is omitted, so the result can be shorter than
        // `lists`.
        if (!channels.empty()) result.emplace_back(std::move(channels), list);
    }
    return result;
}

// Two passes: the first lets channels keep their own numbers, the second numbers the rest above
// the highest kept. With a=5, b=5 and c=0, a keeps 5, b gets 6 and c gets 7. Items must not be
// null.
QHash<QString, int> tvChannelNumbers(const MediaList& items) {
    QHash<QString, int> numbers;
    QSet<QString> seen;
    QSet<int> kept;
    std::vector<bool> keptAt(items.size(), false);
    int highest = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString id = items[i]->id();
        if (seen.contains(id)) continue;
        seen.insert(id);
        const int number = items[i]->channelNumber();
        // The first channel in list order wins a contested number; numbers outside 1 to 9999 count
        // as unset.
        if (number >= 1 && number <= 9999 && !kept.contains(number)) {
            kept.insert(number);
            numbers.insert(id, number);
            keptAt[i] = true;
            highest = std::max(highest, number);
        }
    }
    int counter = highest;
    for (size_t i = 0; i < items.size(); ++i) {
        if (keptAt[i]) continue;
        // Advances for repeated ids too, although they receive no new number, so gaps can occur.
        // Assigned numbers may pass 9999.
        ++counter;
        const QString id = items[i]->id();
        if (!numbers.contains(id)) numbers.insert(id, counter);
    }
    return numbers;
}

// Works on code points, so a surrogate pair is never split. "★ News ★" becomes "News"; decoration
// inside the label stays.
QString tvDisplayLabel(const QString& label) {
    const QList<uint> points = label.toUcs4();
    qsizetype front = 0;
    const qsizetype size = points.size();
    while (front < size) {
        if (isDecoration(points[front])) {
            ++front;
            if (front < size && isVariationSelector(points[front])) ++front;
            continue;
        }
        break;
    }
    qsizetype back = size;
    while (back > front) {
        const char32_t last = points[back - 1];
        if (isDecoration(last)) {
            --back;
            continue;
        }
        // Removes a selector only along with the decoration before it; one that belongs to a
        // character of the name stays.
        if (isVariationSelector(last) && back - 2 >= front && isDecoration(points[back - 2])) {
            back -= 2;
            continue;
        }
        break;
    }
    // Nothing but decoration: show the label trimmed rather than blank.
    if (front >= back) return label.trimmed();
    if (front == 0 && back == size) return label;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + front), back - front);
}

// Tokens are tried in list order, not by position, so "News HD 4K" gives "4K". The lookarounds
// demand that no letter or digit touches the token: "UHD" does not count as "HD", and "HD1" gives
// none.
std::optional<QString> desktopChannelQuality(const QString& name) {
    static const std::vector<std::pair<QString, QRegularExpression>> tokens = [] {
        std::vector<std::pair<QString, QRegularExpression>> made;
        for (const char* token : {"4K", "UHD", "FHD", "HD", "SD"}) {
            made.emplace_back(
                QString::fromLatin1(token),
                QRegularExpression(
                    QStringLiteral("(?<![\\p{L}\\p{N}])%1(?![\\p{L}\\p{N}])").arg(QString::fromLatin1(token)),
                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption));
        }
        return made;
    }();
    for (const auto& [token, pattern] : tokens)
        if (pattern.match(name).hasMatch()) return token;
    return std::nullopt;
}

// The end is exclusive, so at the moment of a changeover the new programme is returned. The
// pointer refers into `programs` and lasts only as long as that list is unchanged.
const TvProgram* tvProgramAt(const TvPrograms* programs, const QDateTime& t) {
    if (!programs) return nullptr;
    for (const TvProgram& program : *programs)
        if (program.start <= t && program.end > t) return &program;
    return nullptr;
}

// Takes the first match in list order, which is the next programme only if the list is sorted by
// start.
const TvProgram* tvProgramAfter(const TvPrograms* programs, const QDateTime& t) {
    if (!programs) return nullptr;
    for (const TvProgram& program : *programs)
        if (program.start > t) return &program;
    return nullptr;
}

QString formatTvClock(const QDateTime& t) {
    const QTime time = t.toLocalTime().time();
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace oxlen
