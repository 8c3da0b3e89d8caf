#include "core/services/catalog_transforms.h"

#include "core/services/m3u_title_patterns.h"
#include "core/services/stable_hash.h"
#include "core/util/async.h"
#include "core/util/text_scan.h"

#include <QHash>

#include <algorithm>

namespace oxlen {

namespace p = m3u_patterns;

namespace {

// Full lower case, then the six Turkish letters folded to ASCII. Unpaired surrogates become
// U+FFFD: the engine refuses them, and both leave the keys as punctuation.
QString foldedLower(const QString& text) {
    QString out = text.toLower();
    p::replaceLoneSurrogates(out);
    char16_t* s = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        switch (s[i]) {
            case 0x131: s[i] = u'i'; break;
            case 0x15F: s[i] = u's'; break;
            case 0x11F: s[i] = u'g'; break;
            case 0xFC: s[i] = u'u'; break;
            case 0xF6: s[i] = u'o'; break;
            case 0xE7: s[i] = u'c'; break;
            default: break;
        }
    }
    return out;
}

}  // namespace

// The id text of a key's hash value: the prefix and 16 lower-case hexadecimal digits.
QString m3uSeriesIdForHash(std::uint64_t hash) {
    static const char16_t digits[] = u"0123456789abcdef";
    QString id(kM3uSeriesIdPrefix.size() + 16, Qt::Uninitialized);
    QChar* out = std::copy(kM3uSeriesIdPrefix.begin(), kM3uSeriesIdPrefix.end(), id.data());
    for (int shift = 60; shift >= 0; shift -= 4) *out++ = QChar(digits[(hash >> shift) & 0xF]);
    return id;
}

namespace {

QString finishKey(const QString& text) {
    return p::keepWordsAndSingleSpaces(text);
}

}  // namespace

QString m3uSeriesName(const QString& name, const QString& group) {
    QString stripped = name;
    for (const p::TitlePattern* pattern :
         {&p::providerPrefixName(), &p::broadcast247AnyCase(), &p::seasonEpisodeTail(), &p::crossEpisodeTail(),
          &p::numberedEpisodeAfterSeparator(), &p::numberedEpisodeWordTail(), &p::episodeWordAfterSeparator()})
        pattern->removeFirst(stripped);
    stripped = trimmedText(stripped);
    p::trailingSeparator().removeFirst(stripped);
    stripped = trimmedText(stripped);
    if (!stripped.isEmpty() && stripped != name) return stripped;

    QString prefix = group;
    p::groupSeriesSuffix().removeFirst(prefix);
    prefix = trimmedText(prefix);
    if (prefix.isEmpty()) return stripped;
    return prefix + QStringLiteral(" - ") + stripped;
}

QString canonicalSeriesKey(const QString& name) {
    QString text = foldedLower(name);
    for (const p::TitlePattern* pattern :
         {&p::providerPrefixLower(), &p::parenYearSuffix(), &p::bareYearSuffix(), &p::broadcast247Lower()})
        pattern->removeFirst(text);
    return finishKey(text);
}

QString m3uSeriesIdFor(const QString& key) {
    return m3uSeriesIdForHash(stableHash64Value(key));
}

QString normalizeForMetadataMatching(const QString& title) {
    QString text = foldedLower(title);
    for (const p::TitlePattern* pattern :
         {&p::providerPrefixLower(), &p::colonSubtitle(), &p::broadcast247Lower(), &p::seasonEpisodeTailLower(),
          &p::crossEpisodeTailLower(), &p::parenYearSuffix(), &p::bareYearSuffix(), &p::seriesWordSuffix()})
        pattern->removeFirst(text);
    return finishKey(text);
}

QList<std::pair<QString, qsizetype>> countItemsByGroup(const MediaList& items) {
    QList<std::pair<QString, qsizetype>> counts;
    QHash<QString, qsizetype> index;
    for (const MediaItemPtr& item : items) {
        auto it = index.find(item->group);
        if (it == index.end()) {
            index.insert(item->group, counts.size());
            counts.append({item->group, 1});
        } else {
            ++counts[*it].second;
        }
    }
    return counts;
}

QString m3uLogoKey(const MediaItem& item) {
    return item.id + u'_' + item.url;
}

}  // namespace oxlen
