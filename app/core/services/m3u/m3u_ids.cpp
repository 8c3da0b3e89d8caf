#include "core/services/m3u/m3u_ids.h"

#include "core/services/catalog/stable_hash.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/util/free_storage.h"
#include "core/util/parallel_for.h"
#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QHash>
#include <QHashSeed>
#include <QSet>

#include <algorithm>
#include <utility>

namespace oxlen {

namespace {

const QString kNul(QChar(u'\0'));

// Host of the origin put before masked tvg-ids that start with "/": it enters the hash, so it
// must never change.
const QString kPlaceholderOrigin = QStringLiteral("https://tvg-id.invalid");

void appendHex(QString& out, std::uint64_t value, int digits) {
    static const char hex[] = "0123456789abcdef";
    for (int i = 15; i >= 16 - digits; --i) out.append(QLatin1Char(hex[(value >> (4 * i)) & 0xF]));
}

QString fallbackIdForHash(std::uint64_t hash, qsizetype n) {
    QString id;
    // The exact size: millions of these stay in memory.
    id.reserve(23 + (n != 0 ? 1 + QString::number(n).size() : 0));
    id.append(QLatin1String("m3u-v2-"));
    appendHex(id, hash, 16);
    if (n != 0) {
        id.append(u'-');
        id.append(QString::number(n));
    }
    return id;
}

QString maskedTvgId(const QString& decoded) {
    QString u;
    if (decoded.contains(QLatin1String("://")))
        u = decoded;
    else if (decoded.startsWith(u'/'))
        u = kPlaceholderOrigin + decoded;
    else
        u = QStringLiteral("https://") + decoded;
    // Plain masking, not the stream-line key's: a tvg-id counts as secret for any credential
    // path, complete stream path or not, and those secrets must not enter its id either.
    return m3uFallbackIdForKey(maskSensitiveUrl(trimmedText(u)), 0);
}

// "[^:/@]+:[^/@]+@" anywhere, or an "@" after at least one character inside the authority of a
// text with "://". A bare "name@feed" is how lists write a channel's feed, not a login.
bool hasUserInfoLike(QStringView d) {
    qsizetype runStart = 0;  // the run of characters other than "/" and "@" that ends at i
    for (qsizetype i = 0; i < d.size(); ++i) {
        const QChar c = d[i];
        if (c == u'/') {
            runStart = i + 1;
        } else if (c == u'@') {
            // A colon with a non-colon before it and something after it, all inside the run.
            for (qsizetype k = runStart + 1; k + 1 < i; ++k)
                if (d[k] == u':' && d[k - 1] != u':') return true;
            runStart = i + 1;
        }
    }
    const qsizetype scheme = d.indexOf(QLatin1String("://"));
    if (scheme < 0) return false;
    const qsizetype authority = scheme + 3;
    qsizetype end = authority;
    while (end < d.size() && d[end] != u'/' && d[end] != u'?' && d[end] != u'#') ++end;
    const qsizetype at = QStringView(d).mid(authority, end - authority).indexOf(u'@');
    return at > 0;
}

// "/(live|movie|series|playlist)/[^/]+/[^/]+/" anywhere, without case.
bool hasCredentialPath(QStringView d) {
    static const QLatin1StringView words[] = {QLatin1StringView("live"), QLatin1StringView("movie"),
                                              QLatin1StringView("series"), QLatin1StringView("playlist")};
    for (qsizetype i = d.indexOf(u'/'); i >= 0; i = d.indexOf(u'/', i + 1)) {
        for (QLatin1StringView word : words) {
            const qsizetype afterWord = i + 1 + word.size();
            if (afterWord >= d.size() || d[afterWord] != u'/') continue;
            if (!equalsAsciiLower(d.mid(i + 1, word.size()), word)) continue;
            const qsizetype second = d.indexOf(u'/', afterWord + 1);
            if (second <= afterWord + 1) continue;
            const qsizetype third = d.indexOf(u'/', second + 1);
            if (third > second + 1) return true;
        }
    }
    return false;
}

bool hasSensitivePiece(QStringView query) {
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf(u'&', start);
        if (end < 0) end = query.size();
        const QStringView piece = query.mid(start, end - start);
        const qsizetype eq = piece.indexOf(u'=');
        if (eq >= 0 && isSensitiveQueryKey(piece.left(eq))) return true;
        start = end + 1;
    }
    return false;
}

// Groups equal keys with open addressing over precomputed hashes (seeded, so crafted inputs
// cannot pile keys into one probe chain). `same(i, j)` compares the keys of two entries;
// entries with `use(i)` false get -1. Gives the group of each entry, groups numbered in order of
// first appearance.
template <class Use, class Same>
std::vector<int> groupEqual(size_t n, const std::vector<size_t>& hashes, Use use, Same same, int& groups) {
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    const size_t mask = capacity - 1;
    std::vector<int> slots(capacity, -1);
    std::vector<int> groupOf(n, -1);
    groups = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!use(i)) continue;
        size_t pos = hashes[i] & mask;
        while (true) {
            const int j = slots[pos];
            if (j < 0) {
                slots[pos] = int(i);
                groupOf[i] = groups++;
                break;
            }
            if (hashes[size_t(j)] == hashes[i] && same(i, size_t(j))) {
                groupOf[i] = groupOf[size_t(j)];
                break;
            }
            pos = (pos + 1) & mask;
        }
    }
    return groupOf;
}

size_t mixHash(size_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// The URL keys of the entries, made when first needed (one thread only).
class KeyCache {
public:
    explicit KeyCache(const M3uEntryTextSource& texts) : texts_(texts) {}
    // A copy (shared data): a reference would not survive the next insertion.
    QString urlKey(size_t i) {
        auto it = keys_.constFind(i);
        if (it == keys_.constEnd()) it = keys_.insert(i, m3uFallbackKey(texts_(i).url));
        return *it;
    }

private:
    const M3uEntryTextSource& texts_;
    QHash<size_t, QString> keys_;
};

const QString& textOf(const QString* text) {
    static const QString empty;
    return text ? *text : empty;
}

QString metadataKey(const M3uIdFields& e, const M3uEntryTexts& t) {
    const QString logoKey = t.logo.isEmpty() ? QString() : m3uFallbackKey(t.logo);
    QString key;
    key.reserve(t.name.size() + e.groupTitleText().size() + logoKey.size() + e.typeText().size() + 3);
    key.append(t.name);
    key.append(kNul);
    key.append(e.groupTitleText());
    key.append(kNul);
    key.append(logoKey);
    key.append(kNul);
    key.append(e.typeText());
    return key;
}

// Positions in ascending order of the keys, equal keys in playlist order.
std::vector<qsizetype> rankOrder(const std::vector<int>& members, const std::vector<QString>& keys) {
    std::vector<qsizetype> order(members.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace

QString m3uFallbackKey(const QString& url) {
    // Only a complete stream path counts as credentials: CDN paths such as .../live/1001/news/
    // keep their own keys, and the "|" options do not hide the stream id.
    const QString line = trimmedText(url);
    return maskSensitiveStreamLine(line, m3uPlaybackUrl(QStringView(line)).size());
}

QString m3uFallbackId(const QString& url, int n) {
    return m3uFallbackIdForKey(m3uFallbackKey(url), n);
}

QString m3uFallbackIdForKey(QStringView key, int n) {
    return fallbackIdForHash(stableHash64Value(key), n);
}

const QString& M3uIdFields::groupTitleText() const {
    return textOf(groupTitle);
}
const QString& M3uIdFields::typeText() const {
    return textOf(type);
}

void M3uIdFields::setUrl(const QString& streamLine) {
    const QString key = m3uFallbackKey(streamLine);
    urlKeyHash = stableHash64Value(key);
    urlKeySeeded = qHash(key, QHashSeed::globalSeed());
}

QString sanitizeTvgId(const QString& tvgId) {
    if (tvgId.isEmpty()) return tvgId;
    QString d = tvgId;
    for (int round = 0; round < 8 && d.contains(u'%'); ++round) {
        auto next = percentDecode(d);
        if (!next || *next == d) break;
        d = std::move(*next);
    }
    if (containsPercentEscape(d)) return m3uFallbackIdForKey(u"over-encoded-tvg-id", 0);
    if (hasUserInfoLike(d) || hasCredentialPath(d)) return maskedTvgId(d);
    const bool question = d.contains(u'?');
    if (!question && !d.contains(u'&')) return tvgId;
    if (question) {
        // Only a URI with a query can hold a sensitive query piece.
        const QString text = d.startsWith(QLatin1String("http")) ? d : QStringLiteral("x://") + d;
        const auto uri = UriReference::parse(text);
        if (uri && uri->hasQuery() && hasSensitivePiece(uri->query())) return maskedTvgId(d);
    }
    const qsizetype lastQuestion = d.lastIndexOf(u'?');
    if (hasSensitivePiece(QStringView(d).mid(lastQuestion + 1))) return maskedTvgId(d);
    return tvgId;
}

bool isLegacyM3uFallbackId(QStringView id) {
    if (!id.startsWith(u"m3u-")) return false;
    qsizetype i = 4;
    const qsizetype firstDigits = i;
    while (i < id.size() && isAsciiDigit(id[i].unicode())) ++i;
    if (i == firstDigits || i == id.size() || id[i] != u'-') return false;
    const qsizetype secondDigits = ++i;
    while (i < id.size() && isAsciiDigit(id[i].unicode())) ++i;
    return i > secondDigits && i == id.size();
}

QString M3uIds::firstId(size_t i) const {
    const Entry& e = entries_[i];
    const int r = e.rank;
    if (e.tvgIdSize == 0) return fallbackIdForHash(e.urlKeyHash, r);
    const QString tvgId = QString::fromUtf8(e.tvgIdData, e.tvgIdSize);
    const TvgStats& st = tvgStats_[size_t(e.tvgOf)];
    if (st.count == 1 || (r == 0 && st.oneUrlKey)) return tvgId;
    QString id;
    id.reserve(tvgId.size() + 24);
    id.append(tvgId);
    id.append(u'#');
    appendHex(id, e.urlKeyHash, 8);
    id.append(u'-');
    id.append(QString::number(e.urlRank));
    if (r > 0) {
        id.append(u'-');
        id.append(QString::number(r));
    }
    return id;
}

QString M3uIds::idOf(size_t i) const {
    if (!finals_.isEmpty())
        if (const auto it = finals_.constFind(int(i)); it != finals_.constEnd()) return *it;
    return firstId(i);
}

M3uIds assignM3uIds(const std::vector<M3uIdFields>& entries, const M3uEntryTextSource& texts,
                    const M3uEntryByteSource& bytes) {
    M3uIds ids;
    const size_t n = entries.size();
    const size_t seed = QHashSeed::globalSeed();
    constexpr qsizetype kChunk = 4096;

    KeyCache keys(texts);
    std::vector<size_t> tvgHash(n);
    const auto sameUrlKey = [&](size_t a, size_t b) {
        if (entries[a].urlKeyHash != entries[b].urlKeyHash || entries[a].urlKeySeeded != entries[b].urlKeySeeded)
            return false;
        // The same line has the same key; only lines that differ need their keys made.
        if (bytes && bytes(a).url == bytes(b).url) return true;
        return keys.urlKey(a) == keys.urlKey(b);
    };
    // Entries written alike have the same metadata key, so their ranks follow playlist order.
    const auto writtenAlike = [&](const std::vector<int>& group) {
        if (!bytes) return false;
        const M3uEntryBytes first = bytes(size_t(group.front()));
        for (size_t k = 1; k < group.size(); ++k) {
            const M3uEntryBytes other = bytes(size_t(group[k]));
            if (other.head != first.head || other.url != first.url) return false;
        }
        return true;
    };

    // Groups of equal (tvg-id, URL key): the occurrence rank counts within them.
    std::vector<int> rank(n, 0);
    {
        std::vector<size_t> groupHash(n);
        parallelFor(qsizetype(n), kChunk, [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const M3uIdFields& e = entries[size_t(i)];
                tvgHash[size_t(i)] = e.hasTvgId() ? qHash(e.tvgIdUtf8(), seed) : 0;
                groupHash[size_t(i)] = e.urlKeySeeded ^ mixHash(tvgHash[size_t(i)]);
            }
        });
        int groupCount = 0;
        const std::vector<int> groupOf = groupEqual(
            n, groupHash, [](size_t) { return true; },
            [&](size_t a, size_t b) { return entries[a].tvgIdUtf8() == entries[b].tvgIdUtf8() && sameUrlKey(a, b); },
            groupCount);
        freeStorage(groupHash);
        std::vector<int> groupSize(size_t(groupCount), 0);
        for (size_t i = 0; i < n; ++i) ++groupSize[size_t(groupOf[i])];
        QHash<int, std::vector<int>> members;
        for (size_t i = 0; i < n; ++i)
            if (groupSize[size_t(groupOf[i])] > 1) members[groupOf[i]].push_back(int(i));
        for (const std::vector<int>& group : std::as_const(members)) {
            if (writtenAlike(group)) {
                for (size_t p = 0; p < group.size(); ++p) rank[size_t(group[p])] = int(p);
                continue;
            }
            std::vector<QString> metadata;
            metadata.reserve(group.size());
            for (int i : group) metadata.push_back(metadataKey(entries[size_t(i)], texts(size_t(i))));
            const std::vector<qsizetype> order = rankOrder(group, metadata);
            for (size_t p = 0; p < order.size(); ++p) rank[size_t(group[size_t(order[p])])] = int(p);
        }
    }

    // Entries per sanitised tvg-id: how many, and whether they share one URL key.
    int tvgCount = 0;
    std::vector<int> tvgOf = groupEqual(
        n, tvgHash, [&](size_t i) { return entries[i].hasTvgId(); },
        [&](size_t a, size_t b) { return entries[a].tvgIdUtf8() == entries[b].tvgIdUtf8(); }, tvgCount);
    freeStorage(tvgHash);
    std::vector<M3uIds::TvgStats>& tvgStats = ids.tvgStats_;
    tvgStats.assign(static_cast<size_t>(tvgCount), {});
    {
        std::vector<int> first(static_cast<size_t>(tvgCount), -1);
        for (size_t i = 0; i < n; ++i) {
            if (tvgOf[i] < 0) continue;
            M3uIds::TvgStats& st = tvgStats[size_t(tvgOf[i])];
            int& firstOfTvg = first[size_t(tvgOf[i])];
            ++st.count;
            if (firstOfTvg < 0)
                firstOfTvg = int(i);
            else if (st.oneUrlKey && !sameUrlKey(size_t(firstOfTvg), i))
                st.oneUrlKey = false;
        }
    }
    // The URL rank of entries whose tvg-id comes with several URL keys. An aggregate may list a
    // channel under one tvg-id with many streams, so the keys are made on the pool when the
    // bytes allow it (the cache is not thread-safe).
    std::vector<int> urlRank(n, 0);
    {
        std::vector<size_t> ranked;
        for (size_t i = 0; i < n; ++i)
            if (tvgOf[i] >= 0 && !tvgStats[size_t(tvgOf[i])].oneUrlKey) ranked.push_back(i);
        std::vector<QString> rankedKeys(ranked.size());
        if (bytes) {
            parallelFor(qsizetype(ranked.size()), kChunk, [&](qsizetype begin, qsizetype end) {
                for (qsizetype k = begin; k < end; ++k) {
                    const QByteArrayView url = bytes(ranked[size_t(k)]).url;
                    rankedKeys[size_t(k)] = m3uFallbackKey(QString::fromUtf8(url.data(), url.size()));
                }
            });
        } else {
            for (size_t k = 0; k < ranked.size(); ++k) rankedKeys[k] = keys.urlKey(ranked[k]);
        }
        QHash<int, std::vector<QString>> sortedKeys;  // distinct URL keys per tvg-id, where ranks are needed
        for (size_t k = 0; k < ranked.size(); ++k) sortedKeys[tvgOf[ranked[k]]].push_back(rankedKeys[k]);
        for (std::vector<QString>& list : sortedKeys) {
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
        }
        for (size_t k = 0; k < ranked.size(); ++k) {
            const std::vector<QString>& list = *sortedKeys.constFind(tvgOf[ranked[k]]);
            urlRank[ranked[k]] = int(std::lower_bound(list.begin(), list.end(), rankedKeys[k]) - list.begin());
        }
    }

    ids.entries_.resize(n);
    for (size_t i = 0; i < n; ++i)
        ids.entries_[i] = {entries[i].tvgIdData, entries[i].tvgIdSize, rank[i], urlRank[i], tvgOf[i],
                           entries[i].urlKeyHash};
    freeStorage(rank);
    freeStorage(urlRank);
    freeStorage(tvgOf);

    // The id before the unique pass is made again wherever it is needed: 400,000 of them held at
    // once would cost more than the rest of this function.
    const auto firstId = [&](size_t i) { return ids.firstId(i); };
    std::vector<size_t> idHash(n);
    parallelFor(qsizetype(n), kChunk, [&](qsizetype begin, qsizetype end) {
        for (qsizetype k = begin; k < end; ++k) idHash[size_t(k)] = qHash(firstId(size_t(k)), seed);
    });

    // Unique ids: an id held by one entry is final; the holders of a shared id get derived ids,
    // shared ids taken in ascending order.
    int idCount = 0;
    const std::vector<int> idOf = groupEqual(
        n, idHash, [](size_t) { return true; }, [&](size_t a, size_t b) { return firstId(a) == firstId(b); }, idCount);
    std::vector<int> holders(size_t(idCount), 0);
    for (size_t i = 0; i < n; ++i) ++holders[size_t(idOf[i])];
    QHash<QString, std::vector<int>> sharedMembers;
    for (size_t i = 0; i < n; ++i)
        if (holders[size_t(idOf[i])] > 1) sharedMembers[firstId(i)].push_back(int(i));
    QHash<int, QString>& finals = ids.finals_;
    if (!sharedMembers.isEmpty()) {
        // The ids held by one entry, found by hash and compared in full.
        std::vector<std::pair<size_t, int>> single;
        for (size_t i = 0; i < n; ++i)
            if (holders[size_t(idOf[i])] == 1) single.push_back({idHash[i], int(i)});
        std::sort(single.begin(), single.end());
        QSet<QString> taken;
        const auto reserved = [&](const QString& candidate) {
            if (taken.contains(candidate)) return true;
            const size_t h = qHash(candidate, seed);
            for (auto it = std::lower_bound(single.begin(), single.end(), std::pair<size_t, int>(h, -1));
                 it != single.end() && it->first == h; ++it)
                if (firstId(size_t(it->second)) == candidate) return true;
            return false;
        };
        QStringList shared = sharedMembers.keys();
        std::sort(shared.begin(), shared.end());
        for (const QString& id : std::as_const(shared)) {
            const std::vector<int>& group = *sharedMembers.constFind(id);
            QHash<QString, int> seenUrlKeys;
            std::vector<QString> sortKeys;
            sortKeys.reserve(group.size());
            for (int i : group) {
                const M3uIdFields& e = entries[size_t(i)];
                const M3uEntryTexts t = texts(size_t(i));
                const QString urlKey = keys.urlKey(size_t(i));
                int& earlier = seenUrlKeys[urlKey];
                sortKeys.push_back(urlKey + kNul + trimmedText(t.name) + kNul + e.groupTitleText() + kNul + t.logo +
                                   kNul + e.typeText() + kNul + QString::number(earlier));
                ++earlier;
            }
            const std::vector<qsizetype> order = rankOrder(group, sortKeys);
            for (size_t p = 0; p < order.size(); ++p) {
                const M3uIdFields& e = entries[size_t(group[size_t(order[p])])];
                QString candidate = id + u'~';
                appendHex(candidate, e.urlKeyHash, 8);
                candidate += u'-' + QString::number(p);
                for (int c = 1; reserved(candidate); ++c) {
                    const QString retryHash = stableHash64(candidate + QStringLiteral("-retry-") + QString::number(c));
                    candidate = id + u'~' + retryHash.left(12) + u'-' + QString::number(p) + QStringLiteral("-r") +
                                QString::number(c);
                }
                taken.insert(candidate);
                finals.insert(group[size_t(order[p])], candidate);
            }
        }
    }
    return ids;
}

}  // namespace oxlen
