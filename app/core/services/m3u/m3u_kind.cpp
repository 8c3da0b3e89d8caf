/*
 * Infers whether a playlist entry is live, a movie, a series or an episode from its stream URL,
 * title, type and group. Path words and a video file extension in the URL come first, and the
 * group and type words are read only when those leave the kind open. The variants that take a type
 * hint let it, or an episode sign under a series group, settle the kind before the URL is looked
 * at. Both decision templates get the group tests through a callable, so they are computed on
 * demand and at most once per call. M3uKindCache also keeps them between calls, by group.
 */
#include "core/services/m3u/m3u_kind.h"

#include "core/services/m3u/m3u_parser.h"

#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QList>

#include <cstring>
#include <initializer_list>
#include <optional>

namespace oxlen {

namespace {

// ECMAScript \s.
bool isRegexSpace(char16_t c) {
    // QChar::isSpace is no substitute: it accepts U+0085, which is refused here, and refuses
    // U+FEFF, which is accepted.
    if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return true;
    if (c < 0xA0) return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Brackets are no boundary, so "(S01E02)" holds no marker while "Show.S01E02" does.
bool isMarkerBoundary(char16_t c) {
    return isRegexSpace(c) || c == u'.' || c == u'_' || c == u'-';
}

// Measures the whole run instead of stopping at a limit, so callers can refuse long numbers:
// "S123E1" gives 3 and fails, and is not read as season 12. At the end of the text the result is
// 0.
qsizetype digitRun(QStringView s, qsizetype i) {
    qsizetype j = i;
    while (j < s.size() && isAsciiDigit(s[j].unicode())) ++j;
    return j - i;
}

// `i` may equal the size but not pass it.
bool endsMarker(QStringView s, qsizetype i) {
    return i == s.size() || isMarkerBoundary(s[i].unicode());
}

bool isAscii(QStringView s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Plain substring search: the words must be given in the lower-case or folded form of the text.
bool containsAny(QStringView folded, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (folded.contains(QLatin1StringView(w))) return true;
    return false;
}

// A word at `at`, ASCII letters compared without case, "ö" and "ü" also in upper case.
bool wordAt(QStringView s, qsizetype at, QStringView word) {
    if (at + word.size() > s.size()) return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = s[at + i].unicode();
        // asciiLower leaves these two capitals alone, so they are mapped by hand; `word` itself
        // must be in lower case.
        if (c == 0xD6) c = 0xF6;
        if (c == 0xDC) c = 0xFC;
        if (asciiLower(c) != word[i].unicode()) return false;
    }
    return true;
}

// The order is free although "ep" starts "episode": hasEpisodeWord also checks what follows a
// word, so "ep" fails on the "i" of "episode". Both Turkish spellings are needed because titles
// are not folded before this search.
const QString kEpisodeWords[] = {QStringLiteral("episode"), QString::fromUtf8("bölüm"), QStringLiteral("bolum"),
                                 QStringLiteral("ep")};

// Several flags can be set by one URL; inferFrom then lets live win over movie, and movie over
// series.
struct PathWords {
    bool live = false;
    bool movie = false;
    bool series = false;
};

void notePathWord(QStringView folded, PathWords& words) {
    if (folded == u"live")
        words.live = true;
    else if (folded == u"movie" || folded == u"movies")
        words.movie = true;
    else if (folded == u"series")
        words.series = true;
}

// Only whole segments between slashes count: "/live/a/b" sets live, "/livestream/a" does not.
PathWords pathWords(QStringView url) {
    PathWords words;
    QString storage;
    QStringView path;
    const auto uri = UriReference::parse(url);
    // Declared outside the branch because `path` is a view into it when the URL does not parse.
    QString folded;
    if (uri) {
        // A normal-form path is ASCII: lower case is all the folding it needs.
        path = uri->normalPath(storage);
    } else {
        // Without a parsed URI the whole text is split at "/", host and query included.
        folded = foldForKind(url);
        path = folded;
    }
    qsizetype start = 0;
    // With `<=` the last piece is handled even when empty; `start` then becomes size + 1 and ends
    // the loop.
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0) end = path.size();
        const QStringView piece = path.mid(start, end - start);
        // The known words have 4 to 6 letters. The upper limit also keeps the copy inside
        // `buffer`, so a longer word needs both raised.
        if (piece.size() >= 4 && piece.size() <= 6) {
            char16_t buffer[6];
            for (qsizetype i = 0; i < piece.size(); ++i) buffer[i] = asciiLower(piece[i].unicode());
            notePathWord(QStringView(buffer, piece.size()), words);
        }
        start = end + 1;
    }
    return words;
}

// The extension must close the text or stand before "?" or "#": "film.mp4?x=1" passes,
// "film.mp4/seg" does not.
bool extensionAt(QStringView s, qsizetype dot) {
    static const char* const extensions[] = {"mkv", "mp4", "m4v", "avi", "mov", "webm"};
    for (const char* ext : extensions) {
        const qsizetype n = qsizetype(std::strlen(ext));
        if (dot + 1 + n > s.size()) continue;
        bool same = true;
        for (qsizetype i = 0; i < n && same; ++i) same = asciiLower(s[dot + 1 + i].unicode()) == char16_t(ext[i]);
        if (!same) continue;
        const qsizetype after = dot + 1 + n;
        if (after == s.size() || s[after] == u'?' || s[after] == u'#') return true;
    }
    return false;
}

bool isVideoFileUrl(QStringView url) {
    QString folded;
    QStringView s = url;
    if (!isAscii(url)) {
        folded = foldForKind(url);
        s = folded;
    }
    // Each dot is tried, not just the last one of the path, so "play?file=a.mp4" counts as a video
    // file too.
    for (qsizetype i = s.indexOf(u'.'); i >= 0; i = s.indexOf(u'.', i + 1))
        if (extensionAt(s, i)) return true;
    return false;
}

// Travels as an int in GroupTests::foldedWords and is cast back in inferFrom.
enum class GroupWords { none, series, movie };

GroupWords groupWords(QStringView type, QStringView group) {
    QString text;
    text.reserve(type.size() + group.size() + 1);
    text.append(type);
    text.append(u' ');
    text.append(group);
    const QString folded = foldForKind(text);
    // Series words are tested first, so a group such as "Dizi Dram", which holds words of both
    // lists, is a series.
    if (containsAny(folded, {"dizileri", "dizi", "series", "sezon", "season"})) return GroupWords::series;
    if (containsAny(folded, {"filmleri",  "filmler",   "movie",    "movies",    "vod",      "sinema",
                             "mubi",      "yesilcam",  "vizyon",   "imdb top",  "aksiyon",  "macera",
                             "gizem",     "dram",      "komedi",   "romantik",  "korku",    "bilim kurgu",
                             "fantastik", "biyografi", "western",  "klasikler", "nostalji", "aile",
                             "savas",     "tarih",     "polisiye", "suc",       "stand-up", "tiyatro"}))
        return GroupWords::movie;
    return GroupWords::none;
}

QString lowerCase(QStringView text) {
    if (isAscii(text)) {
        QString out = text.toString();
        for (QChar& c : out) c = QChar(asciiLower(c.unicode()));
        return out;
    }
    return text.toString().toLower();
}

}  // namespace

// Lower-cases, then maps Turkish letters to ASCII so that one spelling of each word is enough:
// "Yeşilçam" gives "yesilcam", and "DİZİ" gives "dizi" once the combining dots are dropped.
QString foldForKind(QStringView text) {
    QString out = lowerCase(text);
    if (isAscii(out)) return out;
    // The write position never passes the read position, so the text can be folded in place.
    qsizetype w = 0;
    for (qsizetype r = 0; r < out.size(); ++r) {
        char16_t c = out[r].unicode();
        switch (c) {
            case 0x0131: c = u'i'; break;  // ı
            case 0x015F: c = u's'; break;  // ş
            case 0x011F: c = u'g'; break;  // ğ
            case 0x00FC: c = u'u'; break;  // ü
            case 0x00F6: c = u'o'; break;  // ö
            case 0x00E7: c = u'c'; break;  // ç
            case 0x0307:
                // "İ" lower-cases to "i" and a combining dot; the dot would hide every word with an i.
                if (w > 0 && out[w - 1] == u'i') continue;
                break;
            default: break;
        }
        out[w++] = QChar(c);
    }
    out.truncate(w);
    return out;
}

// Finds "S01E02", "S1 E5" or "1x05": a season of one or two digits and an episode of one to three,
// with a boundary or an end of the text on both sides.
bool hasEpisodeMarker(QStringView s) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && !isMarkerBoundary(s[i - 1].unicode())) continue;
        const char16_t c = s[i].unicode();
        if (c == u's' || c == u'S') {
            const qsizetype season = digitRun(s, i + 1);
            if (season < 1 || season > 2) continue;
            // Space is allowed only here, between the season and the "E"; the "1x05" form must be
            // unbroken.
            qsizetype j = i + 1 + season;
            while (j < n && isRegexSpace(s[j].unicode())) ++j;
            if (j >= n || (s[j] != u'e' && s[j] != u'E')) continue;
            const qsizetype episode = digitRun(s, j + 1);
            if (episode >= 1 && episode <= 3 && endsMarker(s, j + 1 + episode)) return true;
        } else if (isAsciiDigit(c)) {
            const qsizetype season = digitRun(s, i);
            // Refuses sizes such as "1920x1080"; the later digits of that run are skipped because
            // no boundary stands before them.
            if (season > 2) continue;
            const qsizetype x = i + season;
            if (x >= n || (s[x] != u'x' && s[x] != u'X')) continue;
            const qsizetype episode = digitRun(s, x + 1);
            if (episode >= 1 && episode <= 3 && endsMarker(s, x + 1 + episode)) return true;
        }
    }
    return false;
}

// Accepts two shapes, both starting from a separator: punctuation and a word that stands alone
// ("Show - Episode"), or any separator directly before a word with a number after it ("Show ep
// 12"). A word that opens the text has no separator before it and is not found.
bool hasEpisodeWord(QStringView s) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        const bool punct = c == u'-' || c == u'_' || c == u'.' || c == u':';
        if (!punct && !isRegexSpace(c)) continue;
        if (punct) {
            qsizetype j = i + 1;
            while (j < n && isRegexSpace(s[j].unicode())) ++j;
            for (const QString& word : kEpisodeWords) {
                if (!wordAt(s, j, word)) continue;
                const qsizetype after = j + word.size();
                if (after == n || isRegexSpace(s[after].unicode()) || s[after] == u':') return true;
            }
        }
        // Also runs for punctuation whose first test failed, which is how "Show-ep5" is found.
        for (const QString& word : kEpisodeWords) {
            if (!wordAt(s, i + 1, word)) continue;
            qsizetype j = i + 1 + word.size();
            while (j < n && isRegexSpace(s[j].unicode())) ++j;
            if (j < n && isAsciiDigit(s[j].unicode())) return true;
        }
    }
    return false;
}

namespace {

using GroupTests = M3uKindCache::GroupTests;

// The two tests read different text: the first only the lower-cased group, the second the type and
// the group, folded.
GroupTests computeTests(QStringView group, QStringView type) {
    GroupTests t;
    t.lowerHasSeriesWord = containsAny(lowerCase(group), {"series", "dizi", "sezon", "season"});
    t.foldedWords = int(groupWords(type, group));
    return t;
}

// A path word outranks the group, and a URL that does not look like a video file is live whatever
// the path or group says: "/movie/u/p/1.ts" is live, "/movie/u/p/1.mkv" a movie. `tests` is called
// only for a video file without a path word.
template <class Tests>
MediaKind inferFrom(QStringView name, QStringView line, Tests&& tests) {
    // The "|name=value" header options are no part of the address.
    const QStringView url = m3uPlaybackUrl(line);
    const PathWords path = pathWords(url);
    if (path.live) return MediaKind::live;
    const bool video = isVideoFileUrl(url);
    if (path.movie) return video ? MediaKind::movie : MediaKind::live;
    if (path.series) {
        if (!video) return MediaKind::live;
        return hasEpisodeMarker(name) ? MediaKind::episode : MediaKind::series;
    }
    if (!video) return MediaKind::live;
    switch (GroupWords(tests().foldedWords)) {
        case GroupWords::series: return hasEpisodeMarker(name) ? MediaKind::episode : MediaKind::series;
        case GroupWords::movie: return MediaKind::movie;
        case GroupWords::none: break;
    }
    // With no hint from the group, the title alone separates an episode from a movie.
    return hasEpisodeMarker(name) ? MediaKind::episode : MediaKind::movie;
}

template <class Tests>
MediaKind inferWithTypeFrom(QStringView name, QStringView type, QStringView url, Tests&& tests) {
    // A "series" or "episode" hint is final: the URL is not consulted, so such an entry cannot
    // turn out live.
    const QStringView hint = trimmedView(type);
    if (equalsAsciiLower(hint, QLatin1StringView("series")))
        return (hasEpisodeMarker(name) || hasEpisodeWord(lowerCase(name))) ? MediaKind::episode : MediaKind::series;
    if (equalsAsciiLower(hint, QLatin1StringView("episode"))) return MediaKind::episode;
    // A series word in the group is not enough by itself; without an episode sign in the title the
    // URL decides below.
    if (tests().lowerHasSeriesWord && (hasEpisodeMarker(name) || hasEpisodeWord(lowerCase(name))))
        return MediaKind::episode;
    return inferFrom(name, url, tests);
}

}  // namespace

MediaKind inferMediaKind(QStringView group, QStringView name, QStringView url, QStringView type) {
    std::optional<GroupTests> t;
    return inferFrom(name, url, [&]() -> const GroupTests& {
        if (!t) t = computeTests(group, type);
        return *t;
    });
}

// Takes `type` before `url`, the reverse of inferMediaKind. All four are string views, so swapped
// arguments would still compile.
MediaKind inferKindWithType(QStringView group, QStringView name, QStringView type, QStringView url) {
    std::optional<GroupTests> t;
    return inferWithTypeFrom(name, type, url, [&]() -> const GroupTests& {
        if (!t) t = computeTests(group, type);
        return *t;
    });
}

// The key is the group alone, but foldedWords depends on the type too, so results for a non-empty
// type must bypass the cache. A miss inserts into byGroup_, and no lock is taken here.
GroupTests M3uKindCache::tests(const QString& group, QStringView type) {
    if (!type.isEmpty()) return computeTests(group, type);
    auto it = byGroup_.constFind(group);
    if (it == byGroup_.constEnd()) it = byGroup_.insert(group, computeTests(group, {}));
    return *it;
}

MediaKind M3uKindCache::inferMediaKind(const QString& group, QStringView name, QStringView url, QStringView type) {
    std::optional<GroupTests> t;
    return inferFrom(name, url, [&]() -> const GroupTests& {
        if (!t) t = tests(group, type);
        return *t;
    });
}

MediaKind M3uKindCache::inferKindWithType(const QString& group, QStringView name, QStringView type, QStringView url) {
    // The tests can be asked for twice, by the type step and again by inferFrom; keeping them here
    // saves a second lookup, or a second computation when a type is given.
    std::optional<GroupTests> t;
    return inferWithTypeFrom(name, type, url, [&]() -> const GroupTests& {
        if (!t) t = tests(group, type);
        return *t;
    });
}

}  // namespace oxlen
