#include "core/services/playback/stream_fallbacks.h"

#include <QUrl>

namespace oxlen {

bool liveTsFallbackEligible(const MediaItem& item, const std::optional<PlaylistProfile>& profile) {
    if (item.kind() != MediaKind::live) return false;
    if (!profile || profile->type != PlaylistType::xtream) return false;
    if (profile->liveOutput == u"ts") return false;
    const QUrl url(item.url(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"oxlen-xtream" || url.host() != u"live") return false;
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return segments.join(u'/').toLower().endsWith(QLatin1StringView(".m3u8"));
}

QString playbackHttpUrl(const QString& url) {
    if (!url.startsWith(QLatin1StringView("https:"), Qt::CaseInsensitive)) return url;
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != u"https" || parsed.host().isEmpty()) return url;
    // Only the scheme changes: the rest of the text is kept as it was written.
    return QStringLiteral("http") + url.mid(5);
}

bool LiveTsFallback::fallBackOnFailure(bool eligible) {
    if (!eligible || tried_ || active_ || progressed()) return false;
    tried_ = true;
    return true;
}

void LiveTsFallback::beginAttempt(bool usesTs) {
    active_ = usesTs;
    remembered_ = false;
    lastPosition_.reset();
    progress_ = std::chrono::microseconds(0);
}

void LiveTsFallback::restart() {
    tried_ = false;
    active_ = false;
}

bool LiveTsFallback::position(std::chrono::microseconds position) {
    const std::optional<std::chrono::microseconds> previous = std::exchange(lastPosition_, position);
    if (previous) {
        const std::chrono::microseconds step = position - *previous;
        if (step > std::chrono::microseconds(0) && step <= kLargestStep) progress_ += step;
    }
    if (!active_ || remembered_ || !progressed()) return false;
    remembered_ = true;
    return true;
}

bool PlaybackHttpFallback::fallBackOnFailure(bool allowed, bool progressed) {
    if (!allowed || tried_ || active_ || progressed) return false;
    tried_ = true;
    return true;
}

void PlaybackHttpFallback::beginAttempt(bool usesHttp) {
    active_ = usesHttp;
    remembered_ = false;
}

void PlaybackHttpFallback::restart() {
    tried_ = false;
    active_ = false;
}

bool PlaybackHttpFallback::played(bool progressed) {
    if (!active_ || remembered_ || !progressed) return false;
    remembered_ = true;
    return true;
}

}  // namespace oxlen
