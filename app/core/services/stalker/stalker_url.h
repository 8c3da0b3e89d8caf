#pragma once

// The app's own references to portal items ("oxlen-stalker://…"), the ids of portal items, and
// the small address functions the portal client shares. A reference never holds the portal's
// stream address or a credential: a portal command travels in one only when it is plainly safe.
// Everything here is pure and never throws.

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace oxlen {

// How a portal delivers the episodes of a series.
enum class StalkerEpisodeStyle { module, tree, embedded };

QString stalkerEpisodeStyleName(StalkerEpisodeStyle style);
// Exact member name only.
std::optional<StalkerEpisodeStyle> stalkerEpisodeStyleFromName(QStringView name);

// A parsed reference.
struct StalkerRef {
    QString kind;     // "live", "movie" or "episode"
    QString movieId;  // the channel id, the movie id or the episode's series id
    std::optional<QString> cmd;
    bool files = false;
    int season = 0;
    int episode = 0;
    std::optional<StalkerEpisodeStyle> style;
    QString seasonId;
    QString episodeId;

    bool isLive() const { return kind == QLatin1String("live"); }
    bool isMovie() const { return kind == QLatin1String("movie"); }
    // The id without a leading "vod-".
    QString vodId() const;

    bool operator==(const StalkerRef&) const = default;
};

// What a session remembers of a live channel.
struct StalkerLiveLink {
    QString cmd;
    bool needsLink = true;  // false: the command itself is the stream

    bool operator==(const StalkerLiveLink&) const = default;
};

struct StalkerUrl {
    static QString live(const QString& channelId, const std::optional<QString>& cmd);
    static QString movie(const QString& movieId, const std::optional<QString>& cmd, bool hasFiles);
    static QString episode(const QString& seriesId, int season, int episode, StalkerEpisodeStyle style,
                           const std::optional<QString>& cmd = std::nullopt, const QString& seasonId = QString(),
                           const QString& episodeId = QString());
    static std::optional<StalkerRef> parse(const QString& text);
    static bool isStalkerUrl(QStringView text);
};

// Item ids of portal items.
QString stalkerLiveId(const QString& channelId);
QString stalkerMovieId(const QString& movieId);
QString stalkerSeriesId(const QString& seriesId);  // the portal's series section
QString stalkerVodSeriesId(const QString& vodId);  // a series among the VOD entries
QString stalkerEpisodeId(const QString& seriesId, int season, int episode);
QString stalkerVodEpisodeId(const QString& vodId, int season, int episode);
QString stalkerEmbeddedEpisodeId(const QString& vodId, int episode);
bool isStalkerVodId(QStringView id);

// Whether a portal command may travel inside a reference.
bool isSafeStalkerCmd(const QString& command);
// A MAC address, a credential parameter ("token=…") or a quoted credential key followed by ":".
bool stalkerHasCredentialMarkers(QStringView text);

// The artwork address of a portal value against the session's endpoint; empty when unusable.
// `value` is the value's text, or nothing when the portal value is no text.
QString resolveStalkerImage(const std::optional<QString>& value, const QUrl& endpoint);
// The endpoint's origin and its directory, without a last "server/", ending in "/".
QString stalkerPortalDirectory(const QUrl& endpoint);
// Scheme, host and a port other than the scheme's default.
QString stalkerOrigin(const QUrl& endpoint);

// A command without its leading solution word ("ffrt", "auto", …).
QString stripStalkerSolution(const QString& command);
// The stream address of a command, or nothing.
std::optional<QString> absoluteStalkerStream(const QString& command, const QUrl& endpoint);
// An http(s) address of a host other than the local one.
bool isDirectStalkerStream(const QString& text);

}  // namespace oxlen
