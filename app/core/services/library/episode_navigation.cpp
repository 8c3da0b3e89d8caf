#include "core/services/library/episode_navigation.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace oxlen {

namespace {

// ECMAScript's white space and line terminators.
const char* const kSpace =
    R"([\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}])";

struct Pattern {
    const char* name;
    QRegularExpression regex;
    bool ignoreCase;
};

QRegularExpression compile(const char* source, bool ignoreCase) {
    QString pattern = QString::fromUtf8(source);
    pattern.replace(QStringLiteral("\\s"), QString::fromLatin1(kSpace));
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (ignoreCase) options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression regex(pattern, options);
    regex.optimize();
    return regex;
}

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = [] {
        std::vector<Pattern> p;
        auto add = [&](const char* name, const char* source, bool ignoreCase) {
            p.push_back({name, compile(source, ignoreCase), ignoreCase});
        };
        add("titleEpisode", R"([sS]\d{1,2}[eE](\d{1,3}))", false);
        add("altEpisode", R"(\d{1,2}x(\d{1,3}))", false);
        add("dotEpisode", R"((?:^|[^0-9])(\d{1,4})\s*\.\s*b[oö]l[uü]m)", true);
        add("keywordEpisode", R"(\b(?:b[oö]l[uü]m|episode|folge|ep)\s*[.:#-]?\s*(\d{1,4}))", true);
        add("titleSeason", R"([sS](\d{1,2})[eE]\d{1,3})", false);
        add("altSeason", R"((\d{1,2})x\d{1,3})", false);
        add("dotSeason", R"((?:^|[^0-9])(\d{1,2})\s*\.\s*(?:sezon|season|staffel))", true);
        add("keywordSeason", R"((?:sezon|season|staffel)\s*[.:]?\s*(\d{1,2}))", true);
        return p;
    }();
    return all;
}

const Pattern& pattern(const char* name) {
    for (const Pattern& p : patterns())
        if (std::strcmp(p.name, name) == 0) return p;
    return patterns().front();
}

bool isEcmaSpace(char16_t c) {
    return c == 0x0B || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Without Unicode mode a case-insensitive ECMAScript pattern never folds a non-ASCII character
// onto an ASCII one ("ſ" is not "s", the Kelvin sign not "k", "İ" not "i"). PCRE folds them, so
// such characters are masked before matching; the patterns' own non-ASCII letters (ö, ü) and
// white space stay.
QString caselessSubject(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c < 0x80 || c == u'ö' || c == u'Ö' || c == u'ü' || c == u'Ü' || isEcmaSpace(c)) continue;
        ch = QChar(0xFFFD);
    }
    return out;
}

std::optional<int> firstNumber(const QString& text, std::initializer_list<const char*> names) {
    std::optional<QString> caseless;
    for (const char* name : names) {
        const Pattern& p = pattern(name);
        if (p.ignoreCase && !caseless) caseless = caselessSubject(text);
        const auto match = p.regex.match(p.ignoreCase ? *caseless : text);
        if (!match.hasMatch()) continue;
        bool ok = false;
        const int value = match.capturedView(1).toInt(&ok, 10);
        if (ok) return value;
    }
    return std::nullopt;
}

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
        const auto [it, inserted] = firstIndex.try_emplace(item.get(), i);
        keys.push_back({EpisodeNavigation::parseSeasonNumber(*item), EpisodeNavigation::parseEpisodeNumber(*item),
                        it->second, i, item});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.season, a.episode, a.index, a.position) < std::tie(b.season, b.episode, b.index, b.position);
    });
    return keys;
}

MediaItemPtr neighbour(const MediaItem& current, const MediaList& episodes, int step) {
    if (current.kind() != MediaKind::episode || !current.parentId()) return nullptr;
    const MediaList sorted = EpisodeNavigation::sortEpisodes(episodes);
    const QString id = current.id();
    const auto it = std::find_if(sorted.begin(), sorted.end(), [&](const MediaItemPtr& e) { return e->id() == id; });
    if (it == sorted.end()) return nullptr;
    const auto at = std::distance(sorted.begin(), it) + step;
    if (at < 0 || at >= std::ptrdiff_t(sorted.size())) return nullptr;
    return sorted[std::size_t(at)];
}

}  // namespace

std::optional<int> EpisodeNavigation::numberOf(const QString& text, const char* name) {
    return firstNumber(text, {name});
}

int EpisodeNavigation::parseEpisodeNumber(const MediaItem& item) {
    if (const auto n = firstNumber(item.name(), {"titleEpisode", "altEpisode", "dotEpisode", "keywordEpisode"})) return *n;
    if (const auto n = firstNumber(item.group(), {"dotEpisode", "keywordEpisode"})) return *n;
    return 0;
}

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
    auto inProgress = [&](const MediaItem& e) { return resumePositionMs(e) >= 1 && !isWatched(e); };
    for (const QString& id : recentIds) {
        const MediaItemPtr e = byId.value(id);
        if (e && inProgress(*e)) return e;
    }
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (inProgress(**it)) return *it;
    return nullptr;
}

}  // namespace oxlen
