/*
 * Reads season and episode numbers out of item names and groups and puts a series' episodes in
 * order by them. Small character tests and digit counters feed four scanners, which scan() picks
 * by pattern name and firstNumber() tries in the order its caller gives. sortEpisodes() turns each
 * item into a key once and sorts the keys; the next, previous and resume lookups start from that
 * sorted list. Nothing is kept between calls, and the item pointers passed in must not be null.
 */
#include "core/services/library/episode_navigation.h"

#include <QHash>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace oxlen {

namespace {

// The eight patterns as scanners that give what the ECMAScript forms give (their first match,
// group 1); a test holds them against QRegularExpression forms of the same patterns.

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
bool isWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}
bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == 0x0B || u == u'\f' || u == u'\r' || u == u' ' || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
           u == 0xFEFF;
}
// One pattern letter, ignoring case the ECMAScript way (no non-ASCII letter folds onto an ASCII
// one); "ö" and "ü" in a word stand for [oö] and [uü].
bool letterIs(QChar c, char16_t letter) {
    const char16_t u = c.unicode();
    if (letter == u'ö') return u == u'o' || u == u'O' || u == u'ö' || u == u'Ö';
    if (letter == u'ü') return u == u'u' || u == u'U' || u == u'ü' || u == u'Ü';
    // `letter` must be a lower-case ASCII letter here: its capital lies 32 below, as 'E' (69) does
    // below 'e' (101).
    return u == letter || u == letter - 32;
}
// The end of the word at `i`, or -1.
qsizetype word(QStringView s, qsizetype i, std::u16string_view w) {
    // Keeps s[i + k] inside the text; `i` may stand at the very end, which gives -1.
    if (i + qsizetype(w.size()) > s.size()) return -1;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (!letterIs(s[i + qsizetype(k)], w[k])) return -1;
    return i + qsizetype(w.size());
}
qsizetype digitsFrom(QStringView s, qsizetype i) {
    qsizetype j = i;
    while (j < s.size() && isDigit(s[j])) ++j;
    return j - i;
}
qsizetype spacesFrom(QStringView s, qsizetype i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}
// The caller has already counted at least `n` digits at `i`, so the characters are not checked
// again. The scanners pass at most four digits, which cannot overflow an int.
std::optional<int> value(QStringView s, qsizetype i, qsizetype n) {
    int v = 0;
    for (qsizetype k = 0; k < n; ++k) v = v * 10 + (s[i + k].unicode() - u'0');
    return v;
}

// [sS]\d{1,2}[eE](\d{1,3}) and [sS](\d{1,2})[eE]\d{1,3}.
std::optional<int> title(QStringView s, bool season) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u's' && s[i] != u'S') continue;
        const qsizetype run = digitsFrom(s, i + 1);
        // Two digits are tried before one, as a greedy pattern would. "S01E02" has a run of 2, so
        // `e` is 3, and the two digits after it give season 1 or episode 2.
        for (qsizetype d = std::min<qsizetype>(2, run); d >= 1; --d) {
            const qsizetype e = i + 1 + d;
            if (e >= s.size() || (s[e] != u'e' && s[e] != u'E')) continue;
            // A longer run is cut rather than refused: "S01E1234" gives episode 123.
            const qsizetype n = std::min<qsizetype>(3, digitsFrom(s, e + 1));
            if (n == 0) continue;
            return season ? value(s, i + 1, d) : value(s, e + 1, n);
        }
    }
    return std::nullopt;
}

// \d{1,2}x(\d{1,3}) and (\d{1,2})x\d{1,3}.
std::optional<int> alt(QStringView s, bool season) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!isDigit(s[i])) continue;
        // A match may begin inside a longer run of digits. In "101x5" neither length fits at the
        // first digit, but at the second "01" is followed by "x", giving season 1 and episode 5.
        const qsizetype run = digitsFrom(s, i);
        for (qsizetype d = std::min<qsizetype>(2, run); d >= 1; --d) {
            const qsizetype x = i + d;
            if (x >= s.size() || s[x] != u'x') continue;
            const qsizetype n = std::min<qsizetype>(3, digitsFrom(s, x + 1));
            if (n == 0) continue;
            return season ? value(s, i, d) : value(s, x + 1, n);
        }
    }
    return std::nullopt;
}

// (?:^|[^0-9])(\d{1,N})\s*\.\s*(?:words), ignoring case.
std::optional<int> dotted(QStringView s, qsizetype maxDigits, std::initializer_list<std::u16string_view> words) {
    auto rest = [&](qsizetype g) -> std::optional<int> {
        const qsizetype run = digitsFrom(s, g);
        if (run == 0 || run > maxDigits) return std::nullopt;  // fewer digits leave a digit before "."
        qsizetype j = spacesFrom(s, g + run);
        if (j >= s.size() || s[j] != u'.') return std::nullopt;
        j = spacesFrom(s, j + 1);
        for (const auto w : words)
            if (word(s, j, w) >= 0) return value(s, g, run);
        return std::nullopt;
    };
    // Candidates are tried from left to right, as the pattern would find them: the start of the
    // text, then the place after each non-digit. In "2. Sezon" rest(0) reads one digit, steps over
    // the dot and the space, finds the word and gives 2.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i == 0)
            if (const auto v = rest(0)) return v;
        if (!isDigit(s[i]))
            if (const auto v = rest(i + 1)) return v;
    }
    return std::nullopt;
}

// (?:words)\s*[punct]?\s*(\d{1,N}), ignoring case, with \b before the words when asked.
std::optional<int> keyword(QStringView s, qsizetype maxDigits, std::initializer_list<std::u16string_view> words,
                           std::u16string_view punct, bool boundary) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Each word begins with an ASCII letter, so looking at the character before it is enough
        // for \b. This keeps "ep" from matching inside "step 4".
        if (boundary && i > 0 && isWord(s[i - 1])) continue;
        for (const auto w : words) {
            qsizetype j = word(s, i, w);
            // A word that matches without a number behind it does not end the search. For "Ep. 7"
            // the longer words fail, "ep" matches, the dot and the space are skipped, and 7 is
            // read.
            if (j < 0) continue;
            j = spacesFrom(s, j);
            if (j < s.size() && punct.find(s[j].unicode()) != std::u16string_view::npos) j = spacesFrom(s, j + 1);
            const qsizetype n = std::min(maxDigits, digitsFrom(s, j));
            if (n > 0) return value(s, j, n);
        }
    }
    return std::nullopt;
}

// Episode numbers after a dot or keyword may have four digits, season numbers two. A name outside
// the eight gives no number, just like a pattern that does not match.
std::optional<int> scan(QStringView s, const char* name) {
    const std::string_view n(name);
    if (n == "titleEpisode") return title(s, false);
    if (n == "altEpisode") return alt(s, false);
    if (n == "dotEpisode") return dotted(s, 4, {u"böl\u00FCm"});
    if (n == "keywordEpisode") return keyword(s, 4, {u"böl\u00FCm", u"episode", u"folge", u"ep"}, u".:#-", true);
    if (n == "titleSeason") return title(s, true);
    if (n == "altSeason") return alt(s, true);
    if (n == "dotSeason") return dotted(s, 2, {u"sezon", u"season", u"staffel"});
    if (n == "keywordSeason") return keyword(s, 2, {u"sezon", u"season", u"staffel"}, u".:", false);
    return std::nullopt;
}

// The order of `names` decides, not the position in the text: an earlier pattern wins even if a
// later one would match further to the left.
std::optional<int> firstNumber(const QString& text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const auto v = scan(text, name)) return v;
    return std::nullopt;
}

// The parsed numbers are stored with the item so that sorting does not scan the texts again at
// each comparison. `index` is where the same object first stood in the list, `position` where this
// entry stood.
struct Key {
    int season;
    int episode;
    std::size_t index;
    std::size_t position;
    MediaItemPtr item;
};

std::vector<Key> sortedKeys(const MediaList& items) {
    std::vector<Key> keys;
    keys.reserve(items.size());
    std::unordered_map<const MediaItem*, std::size_t> firstIndex;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MediaItemPtr& item = items[i];
        // Entries that point to the same object share the first index and so end up side by side:
        // with equal numbers, A, B, A sorts to A, A, B.
        const auto [it, inserted] = firstIndex.try_emplace(item.get(), i);
        keys.push_back({EpisodeNavigation::parseSeasonNumber(*item), EpisodeNavigation::parseEpisodeNumber(*item),
                        it->second, i, item});
    }
    // std::sort is not stable, but `position` differs for every key, so ties fall back to the
    // input order and the result is the same each time.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.season, a.episode, a.index, a.position) < std::tie(b.season, b.episode, b.index, b.position);
    });
    return keys;
}

MediaItemPtr neighbour(const MediaItem& current, const MediaList& episodes, int step) {
    // The list is not checked against the parent id; the caller has to pass the episodes of the
    // current item's series.
    if (current.kind() != MediaKind::episode || !current.parentId()) return nullptr;
    const MediaList sorted = EpisodeNavigation::sortEpisodes(episodes);
    const QString id = current.id();
    const auto it = std::find_if(sorted.begin(), sorted.end(), [&](const MediaItemPtr& e) { return e->id() == id; });
    if (it == sorted.end()) return nullptr;
    // Signed arithmetic lets a step back from the first entry become -1, which the next check
    // turns into null.
    const auto at = std::distance(sorted.begin(), it) + step;
    if (at < 0 || at >= std::ptrdiff_t(sorted.size())) return nullptr;
    return sorted[std::size_t(at)];
}

}  // namespace

std::optional<int> EpisodeNavigation::numberOf(const QString& text, const char* name) {
    return firstNumber(text, {name});
}

// The name is tried before the group, and the group only with the worded patterns. The fallback 0
// sorts episodes without a number to the front of their season.
int EpisodeNavigation::parseEpisodeNumber(const MediaItem& item) {
    if (const auto n = firstNumber(item.name(), {"titleEpisode", "altEpisode", "dotEpisode", "keywordEpisode"}))
        return *n;
    if (const auto n = firstNumber(item.group(), {"dotEpisode", "keywordEpisode"})) return *n;
    return 0;
}

// Here the group comes first: an item named "S01E02" in the group "Season 3" belongs to season 3.
// The fallback 1 places items without a season among those of the first.
int EpisodeNavigation::parseSeasonNumber(const MediaItem& item) {
    if (const auto n = firstNumber(item.group(), {"dotSeason", "keywordSeason"})) return *n;
    if (const auto n = firstNumber(item.name(), {"titleSeason", "altSeason", "dotSeason", "keywordSeason"})) return *n;
    return 1;
}

MediaList EpisodeNavigation::sortEpisodes(const MediaList& items) {
    MediaList sorted;
    sorted.reserve(items.size());
    for (Key& key : sortedKeys(items)) sorted.push_back(std::move(key.item));
    return sorted;
}

MediaItemPtr EpisodeNavigation::findNextEpisode(const MediaItem& current, const MediaList& episodes) {
    return neighbour(current, episodes, +1);
}

MediaItemPtr EpisodeNavigation::findPreviousEpisode(const MediaItem& current, const MediaList& episodes) {
    return neighbour(current, episodes, -1);
}

MediaItemPtr EpisodeNavigation::latestInProgressEpisode(const MediaList& episodes,
                                                        const std::function<bool(const MediaItem&)>& isWatched,
                                                        const std::function<qint64(const MediaItem&)>& resumePositionMs,
                                                        const QStringList& recentIds) {
    const MediaList sorted = sortEpisodes(episodes);
    QHash<QString, MediaItemPtr> byId;
    for (const MediaItemPtr& e : sorted) byId.insert(e->id(), e);  // a later one in order wins
    // A stored position below 1 ms counts as not started.
    auto inProgress = [&](const MediaItem& e) { return resumePositionMs(e) >= 1 && !isWatched(e); };
    for (const QString& id : recentIds) {
        // Recent ids may belong to other series; those give a null item and are passed over. The
        // first match ends the search, so `recentIds` has to be ordered newest first.
        const MediaItemPtr e = byId.value(id);
        if (e && inProgress(*e)) return e;
    }
    // With no usable recent id the search runs from the end: if episodes 1 and 2 are both
    // unfinished, 2 is returned.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (inProgress(**it)) return *it;
    return nullptr;
}

}  // namespace oxlen
