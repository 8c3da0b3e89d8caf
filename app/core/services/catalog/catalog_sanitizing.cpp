#include "core/services/catalog/catalog_sanitizing.h"

#include <algorithm>

#include "core/services/catalog/url_secrets.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/util/parallel_for.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

namespace oxlen {

namespace {

QString maskedMediaUrl(const QString& url) {
    return hasSensitiveMediaUrl(url) ? maskSensitiveMediaUrl(url) : url;
}

QString maskedUrl(const QString& url) {
    return hasSensitiveUrl(url) ? maskSensitiveUrl(url) : url;
}

MediaItemPtr withUrls(const MediaItemPtr& item, const QString& url, const QString& imageUrl) {
    if (url == item->url() && imageUrl == item->imageUrl()) return item;
    return makeItem(item->copyWith({.url = url, .imageUrl = imageUrl}));
}

bool isAsciiDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!isAsciiDigit(c.unicode())) return false;
    return true;
}

// Spares the full test image URLs that cannot hold a secret; changes no outcome.
bool mayHoldSecret(QStringView url) {
    for (QChar c : url)
        if (c == u'%' || c == u'?' || c == u'@' || c.unicode() > 0x7F) return true;
    for (QStringView word : {u"live", u"movie", u"series", u"playlist"})
        if (url.contains(word, Qt::CaseInsensitive)) return true;
    return false;
}

char asciiLowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// For ASCII text: the QString test with Qt::CaseInsensitive; `lowerAscii` in lower case.
bool containsCaselessUtf8(QByteArrayView text, QByteArrayView lowerAscii) {
    const qsizetype m = lowerAscii.size();
    for (qsizetype i = 0; i + m <= text.size(); ++i) {
        qsizetype j = 0;
        while (j < m && asciiLowerByte(text[i + j]) == lowerAscii[j]) ++j;
        if (j == m) return true;
    }
    return false;
}

bool isAsciiUtf8(QByteArrayView text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

// What the cleaning of a stored Xtream item could change, read off its stored bytes: a group of
// digits, an image address that may hold a secret, a web stream address. Lets the cleaning pass
// over the items it leaves as they are without making a QString of their texts; it tests no
// less than the cleaning itself (a byte above 0x7F counts as a possible secret or scheme letter).
bool mayNeedXtreamCleaning(const MediaItem& item, MediaItem::Utf8Scratch& scratch) {
    const QByteArrayView group = item.utf8(MediaItem::Text::group, scratch);
    if (!group.isEmpty() && std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    // mayHoldSecret in one pass: a word is compared only where its first letter stands.
    const QByteArrayView image = item.utf8(MediaItem::Text::imageUrl, scratch);
    const auto wordAt = [&](qsizetype i, QByteArrayView word) {
        if (image.size() - i < word.size()) return false;
        for (qsizetype j = 1; j < word.size(); ++j)
            if (asciiLowerByte(image[i + j]) != word[j]) return false;
        return true;
    };
    for (qsizetype i = 0; i < image.size(); ++i) {
        const char c = image[i];
        if (uchar(c) >= 0x80) return true;
        switch (asciiLowerByte(c)) {
            case '%':
            case '?':
            case '@': return true;
            case 'l':
                if (wordAt(i, "live")) return true;
                break;
            case 'm':
                if (wordAt(i, "movie")) return true;
                break;
            case 's':
                if (wordAt(i, "series")) return true;
                break;
            case 'p':
                if (wordAt(i, "playlist")) return true;
                break;
            default: break;
        }
    }
    QByteArrayView url = item.utf8(MediaItem::Text::url, scratch);
    url = url.first(std::min<qsizetype>(6, url.size()));
    if (!isAsciiUtf8(url)) return true;
    return url.size() >= 4 && containsCaselessUtf8(url.first(4), "http");
}

bool isKindWord(QStringView segment) {
    return equalsAsciiLower(segment, QLatin1StringView("live")) ||
           equalsAsciiLower(segment, QLatin1StringView("movie")) ||
           equalsAsciiLower(segment, QLatin1StringView("series"));
}

struct AccountPath {
    UriParts parts;
    QStringList segments;
    qsizetype user = -1;  // index of the user segment; the password follows it
};

std::optional<AccountPath> accountPath(const QString& url) {
    if (!url.contains(u'/')) return std::nullopt;
    // Spares the parse for the many URLs without the word; an escaped letter could still spell it.
    if (!url.contains(u'%') && !containsCaseless(url, QLatin1StringView("timeshift"))) return std::nullopt;
    const auto uri = UriReference::parse(url);
    if (!uri) return std::nullopt;
    AccountPath path{uri->normalized(), {}, -1};
    if (path.parts.scheme != u"http" && path.parts.scheme != u"https") return std::nullopt;
    path.segments = path.parts.pathSegments();
    // Only the catch-up shape timeshift/<user>/<password>/<minutes>/<start>/<stream>: a kind word
    // followed by two segments is just as often a plain CDN path ("live/news/hd"), and masking it
    // would leave a stream that cannot be completed again.
    for (qsizetype i = 0; i + 5 < path.segments.size(); ++i) {
        if (!equalsAsciiLower(path.segments[i], QLatin1StringView("timeshift"))) continue;
        const QString& minutes = path.segments[i + 3];
        if (minutes.isEmpty() ||
            !std::all_of(minutes.begin(), minutes.end(), [](QChar c) { return isAsciiDigit(c.unicode()); }))
            return std::nullopt;
        path.user = i + 1;
        return path;
    }
    return std::nullopt;
}

// The media masking hides the account only in a complete stream path; catch-up paths carry the
// same two secrets, so the stored copy hides them too.
QString maskedAccountSegments(const QString& url) {
    auto path = accountPath(url);
    if (!path) return url;
    QString& user = path->segments[path->user];
    QString& password = path->segments[path->user + 1];
    if (user == u"***" && password == u"***") return url;
    user = password = QStringLiteral("***");
    path->parts.setPathSegments(path->segments);
    return path->parts.toString();
}

// The way back for maskedAccountSegments, from the account in the playlist URL; anything else
// still masked, or a playlist without an account, leaves the URL as it is.
QString restoredAccountSegments(const QString& url, const RestoreSource& source) {
    auto path = accountPath(url);
    if (!path || path->segments[path->user] != u"***" || path->segments[path->user + 1] != u"***") return url;
    for (qsizetype i = 0; i < path->segments.size(); ++i)
        if (i != path->user && i != path->user + 1 && path->segments[i] == u"***") return url;
    if (path->parts.userInfo.contains(u"***") || (path->parts.query && path->parts.query->contains(u"***"))) return url;
    if (source.hasMarkers()) return url;
    if (!source.usable() || source.scheme() != path->parts.scheme) return url;
    const auto& credentials = source.credentials();
    if (!credentials) return url;
    path->segments[path->user] = credentials->username;
    path->segments[path->user + 1] = credentials->password;
    path->parts.setPathSegments(path->segments);
    return path->parts.toString();
}

bool startsWithHttpScheme(QStringView url) {
    return url.startsWith(u"http:", Qt::CaseInsensitive) || url.startsWith(u"https:", Qt::CaseInsensitive);
}

QString storedXtreamStreamUrl(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri) return url;
    const QString scheme = uri->scheme().toString().toLower();
    if (scheme != u"http" && scheme != u"https") return url;
    if (auto reference = legacyXtreamUrl(url)) return *reference;
    QString stored = maskedUrl(url);
    // A kind word followed by just the user and the password: the masking rules look only at
    // paths of four or more segments, yet these two are the account's secrets all the same.
    const auto maskedUri = UriReference::parse(stored);
    if (!maskedUri) return stored;
    UriParts parts = maskedUri->normalized();
    QStringList segments = parts.pathSegments();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!isKindWord(segments[i])) continue;
        if (i + 3 == segments.size() && (segments[i + 1] != u"***" || segments[i + 2] != u"***")) {
            segments[i + 1] = segments[i + 2] = QStringLiteral("***");
            parts.setPathSegments(segments);
            stored = parts.toString();
        }
        break;
    }
    return stored;
}

bool sameHeaders(const MediaHeaders& a, const MediaHeaders& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, value] : a) {
        bool found = false;
        for (const auto& [otherName, otherValue] : b) {
            if (otherName != name) continue;
            if (otherValue != value) return false;
            found = true;
            break;
        }
        if (!found) return false;
    }
    return true;
}

bool sameItem(const MediaItem& a, const MediaItem& b) {
    return a.id() == b.id() && a.name() == b.name() && a.kind() == b.kind() && a.url() == b.url() &&
           a.imageUrl() == b.imageUrl() && a.group() == b.group() && a.description() == b.description() &&
           a.year() == b.year() && a.genre() == b.genre() && a.duration() == b.duration() && a.rating() == b.rating() &&
           a.parentId() == b.parentId() && a.archiveDays() == b.archiveDays() &&
           a.channelNumber() == b.channelNumber() && a.director() == b.director() && a.cast() == b.cast() &&
           sameHeaders(a.httpHeaders(), b.httpHeaders());
}

}  // namespace

MediaItemPtr sanitizeMediaItemForPersistence(const MediaItemPtr& item) {
    return withUrls(item, maskedAccountSegments(maskedMediaUrl(item->url())), maskedMediaUrl(item->imageUrl()));
}

MediaList sanitizeM3uCatalog(MediaList items) {
    // Each item is masked on its own: large catalogs go in parallel chunks.
    parallelFor(qsizetype(items.size()), 8192, [&items](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            MediaItemPtr& item = items[std::size_t(i)];
            item = sanitizeMediaItemForPersistence(item);
        }
    });
    return items;
}

SanitizedCatalog sanitizeCachedXtreamTracked(MediaList items) {
    const bool changed = sanitizeCachedXtreamInPlace(items);
    return {changed, std::move(items)};
}

bool sanitizeCachedXtreamInPlace(std::span<MediaItemPtr> items) {
    bool changed = false;
    MediaItem::Utf8Scratch scratch;
    for (MediaItemPtr& item : items) {
        if (!mayNeedXtreamCleaning(*item, scratch)) continue;
        const QString itemGroup = item->group();
        const QString itemImage = item->imageUrl();
        const QString itemUrl = item->url();
        const QString group = isAsciiDigits(itemGroup) ? kOtherGroup : itemGroup;
        const QString imageUrl = mayHoldSecret(itemImage) ? maskedUrl(itemImage) : itemImage;
        const QString url = startsWithHttpScheme(itemUrl) ? storedXtreamStreamUrl(itemUrl) : itemUrl;
        if (group == itemGroup && imageUrl == itemImage && url == itemUrl) continue;
        item = makeItem(item->copyWith({.url = url, .imageUrl = imageUrl, .group = group}));
        changed = true;
    }
    return changed;
}

MediaList sanitizeCachedXtream(MediaList items) {
    return sanitizeCachedXtreamTracked(std::move(items)).items;
}

MediaList restoreM3uCatalogUrls(MediaList items, const std::optional<QString>& fullUrl) {
    if (!fullUrl) return items;
    M3uCatalogRestorer restorer(*fullUrl);
    for (MediaItemPtr& item : items) item = restorer.restore(item).item;
    return items;
}

namespace {

constexpr std::size_t kKeptDirectories = 16;

// An address whose restore depends on its last segment only in that segment's own place: plain
// ASCII without a query, fragment or escape, no catch-up path, and a stream id at the end.
qsizetype reusableDirectoryEnd(const QString& url) {
    for (QChar c : url) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u'?' || u == u'#' || u == u'%') return -1;
    }
    const qsizetype slash = url.lastIndexOf(u'/');
    if (slash < 0 || !isStreamIdSegment(QStringView(url).mid(slash + 1))) return -1;
    if (containsCaseless(url, QLatin1StringView("timeshift"))) return -1;
    return slash + 1;
}

bool isStreamIdUtf8(QByteArrayView s) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto alnum = [&](char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    qsizetype i = 0;
    while (i < s.size() && digit(s[i])) ++i;
    if (i == 0) return false;
    if (i == s.size()) return true;
    if (s[i] != '.' || i + 1 == s.size()) return false;
    return std::all_of(s.begin() + i + 1, s.end(), alnum);
}

// reusableDirectoryEnd on the stored bytes.
qsizetype reusableDirectoryEndUtf8(QByteArrayView url) {
    for (const char c : url)
        if (uchar(c) >= 0x80 || c == '?' || c == '#' || c == '%') return -1;
    const qsizetype slash = url.lastIndexOf('/');
    if (slash < 0 || !isStreamIdUtf8(url.sliced(slash + 1))) return -1;
    if (containsCaselessUtf8(url, "timeshift")) return -1;
    return slash + 1;
}

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

}  // namespace

M3uCatalogRestorer::M3uCatalogRestorer(const QString& fullUrl) : source_(fullUrl) {
    // A stream id compares with the full URL's segments where the two paths line up; without
    // such a segment every stream id compares alike.
    reusable_ = std::none_of(source_.segments().begin(), source_.segments().end(),
                             [](const QString& segment) { return isStreamIdSegment(segment); });
}

QString M3uCatalogRestorer::restoreUrlWhole(const QString& url, bool& marked, bool& markersLeft) const {
    marked = hasSensitiveMarkers(url);
    if (!marked) {
        markersLeft = false;
        return url;
    }
    QString restored =
        restoredAccountSegments(restoreSensitiveUrlMarkers(url, source_, /*allowStreamHostChange=*/true), source_);
    markersLeft = hasSensitiveMarkers(restored);
    return restored;
}

QString M3uCatalogRestorer::restoreUrl(const QString& url, bool& marked, bool& markersLeft) {
    const qsizetype end = reusable_ ? reusableDirectoryEnd(url) : -1;
    if (end < 0) return restoreUrlWhole(url, marked, markersLeft);
    const QStringView directory = QStringView(url).left(end);
    for (const Directory& known : directories_) {
        if (known.masked != directory) continue;
        marked = known.marked;
        markersLeft = known.markersLeft;
        if (!marked) return url;
        QString restored = known.restored;
        restored.append(QStringView(url).mid(end));
        return restored;
    }
    QString restored = restoreUrlWhole(url, marked, markersLeft);
    // Kept only when the stream id came back as it was, at the end.
    const qsizetype idSize = url.size() - end;
    const bool idKept = restored.size() > idSize && restored.endsWith(QStringView(url).mid(end)) &&
                        restored[restored.size() - idSize - 1] == u'/';
    if (idKept && isAscii(restored) && directories_.size() < kKeptDirectories) {
        const QString restoredDirectory = restored.left(restored.size() - idSize);
        directories_.push_back({directory.toString(), restoredDirectory, directory.toLatin1(),
                                restoredDirectory.toLatin1(), marked, markersLeft});
    }
    return restored;
}

std::optional<RestoredM3uItem> M3uCatalogRestorer::restoreInKnownDirectory(const MediaItemPtr& item) {
    if (directories_.empty()) return std::nullopt;
    const QByteArrayView url = item->utf8(MediaItem::Text::url, urlScratch_);
    const qsizetype end = reusableDirectoryEndUtf8(url);
    if (end < 0) return std::nullopt;
    const QByteArrayView directory = url.first(end);
    const auto known = std::find_if(directories_.begin(), directories_.end(),
                                    [&](const Directory& d) { return d.maskedUtf8 == directory; });
    if (known == directories_.end()) return std::nullopt;
    // An image address that may carry markers takes the whole restore.
    const QByteArrayView image = item->utf8(MediaItem::Text::imageUrl, imageScratch_);
    if (!isAsciiUtf8(image) || image.contains("***") || containsCaselessUtf8(image, "%2a%2a%2a")) return std::nullopt;
    if (!known->marked || known->restoredUtf8 == known->maskedUtf8) return RestoredM3uItem{item, known->markersLeft};
    restored_.resize(0);
    restored_.append(known->restoredUtf8);
    restored_.append(url.sliced(end));
    return RestoredM3uItem{makeItem(item->copyWithUrlUtf8(restored_)), known->markersLeft};
}

RestoredM3uItem M3uCatalogRestorer::restore(const MediaItemPtr& item) {
    if (std::optional<RestoredM3uItem> known = restoreInKnownDirectory(item)) return std::move(*known);
    const QString url = item->url();
    const QString imageUrl = item->imageUrl();
    bool marked = false;
    bool markersLeft = false;
    const QString restoredUrl = restoreUrl(url, marked, markersLeft);
    QString restoredImageUrl = imageUrl;
    if (hasSensitiveMarkers(imageUrl)) {
        restoredImageUrl = restoreSensitiveUrlMarkers(imageUrl, source_);
        if (hasSensitiveMarkers(restoredImageUrl)) restoredImageUrl.clear();
    }
    if (restoredUrl == url && restoredImageUrl == imageUrl) return {item, markersLeft};
    MediaItemPtr next = makeItem(item->copyWith({.url = restoredUrl, .imageUrl = restoredImageUrl}));
    if (marked && next->url() != restoredUrl) markersLeft = hasSensitiveMarkers(next->url());
    return {std::move(next), markersLeft};
}

bool sameCatalogItems(const MediaList& a, const MediaList& b) {
    if (&a == &b) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i] || !sameItem(*a[i], *b[i])) return false;
    }
    return true;
}

}  // namespace oxlen
