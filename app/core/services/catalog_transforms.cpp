/*
 * Derives names, comparison keys and ids for catalog items from their titles and groups, and
 * counts items per group. Both key functions run the same way: fold the text, cut the first match
 * of each pattern in a fixed order, then drop punctuation and surplus spaces. The later patterns
 * see what the earlier ones left, so the order of a list is part of its result. Nothing is kept
 * between calls.
 */
#include "core/services/catalog_transforms.h"

#include "core/services/m3u_title_patterns.h"
#include "core/services/stable_hash.h"
#include "core/util/async.h"
#include "core/util/text_scan.h"

#include <QHash>

namespace oxlen {

namespace p = m3u_patterns;

namespace {

// Full lower case, then the six Turkish letters folded to ASCII. Unpaired surrogates become
// U+FFFD: the engine refuses them, and both leave the keys as punctuation.
QString foldedLower(const QString& text) {
    QString out = text.toLower();
    p::replaceLoneSurrogates(out);
    // Each swap is one code unit for one, so the length holds and the text can be changed in
    // place; data() first detaches it from a string it may share.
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

QString finishKey(QString text) {
    // Punctuation goes first: where it stood between two spaces it leaves a run, which the next
    // line makes one space.
    text.remove(p::punctuation());
    text.replace(p::whitespaceRun(), QStringLiteral(" "));
    return trimmedText(text);
}

}  // namespace

QString m3uSeriesName(const QString& name, const QString& group) {
    QString stripped = name;
    for (const QRegularExpression* pattern :
         {&p::providerPrefixName(), &p::broadcast247AnyCase(), &p::seasonEpisodeTail(), &p::crossEpisodeTail(),
          &p::numberedEpisodeAfterSeparator(), &p::numberedEpisodeWordTail(), &p::episodeWordAfterSeparator()})
        p::removeFirstMatch(stripped, *pattern);
    stripped = trimmedText(stripped);
    p::removeFirstMatch(stripped, p::trailingSeparator());
    stripped = trimmedText(stripped);
    // The cleaned name is enough only if something was cut and something is left. Otherwise the
    // group is put in front: group "Dark" and name "Pilot" give "Dark - Pilot".
    if (!stripped.isEmpty() && stripped != name) return stripped;

    QString prefix = group;
    p::removeFirstMatch(prefix, p::groupSeriesSuffix());
    prefix = trimmedText(prefix);
    if (prefix.isEmpty()) return stripped;
    return prefix + QStringLiteral(" - ") + stripped;
}

QString canonicalSeriesKey(const QString& name) {
    QString text = foldedLower(name);
    for (const QRegularExpression* pattern :
         {&p::providerPrefixLower(), &p::parenYearSuffix(), &p::bareYearSuffix(), &p::broadcast247Lower()})
        p::removeFirstMatch(text, *pattern);
    return finishKey(std::move(text));
}

QString m3uSeriesIdFor(const QString& key) {
    return kM3uSeriesIdPrefix.toString() + stableHash64(key);
}

QString normalizeForMetadataMatching(const QString& title) {
    QString text = foldedLower(title);
    for (const QRegularExpression* pattern :
         {&p::providerPrefixLower(), &p::colonSubtitle(), &p::broadcast247Lower(), &p::seasonEpisodeTailLower(),
          &p::crossEpisodeTailLower(), &p::parenYearSuffix(), &p::bareYearSuffix(), &p::seriesWordSuffix()})
        p::removeFirstMatch(text, *pattern);
    return finishKey(std::move(text));
}

QList<std::pair<QString, qsizetype>> countItemsByGroup(const MediaList& items) {
    QList<std::pair<QString, qsizetype>> counts;
    // Maps a group to its position in counts, so groups keep the order in which they first appear:
    // a, b, a gives (a, 2), (b, 1).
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
