#pragma once

// The one way a playback starts: one launch per item of one source generation at a time (the
// launch holds its key until the player it pushed has closed), nothing pushed once the active
// source changed, and an episode started with its series' episode list (cached when possible,
// loaded otherwise). The caller's `push` builds and shows the player. UI thread only.

#include "core/models/media.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace oxlen {

class AppSession;
class LibraryFacade;
class PlaybackUrls;

struct PlaybackLaunchServices {
    const AppSession& session;
    LibraryFacade& library;
    PlaybackUrls& playback;
};

struct PlaybackLaunchOptions {
    // Used as it is: no list is looked up.
    std::optional<MediaList> preloadedEpisodeList;
    // With a generation, the launch goes ahead only while the active source and its generation
    // are these.
    std::optional<QString> expectedProfileId;
    std::optional<int> expectedProfileGeneration;
    // An episode of another source's download gets no episode list.
    std::optional<QString> downloadOwnerProfileId;
};

// Shows the player with the episode list (none when there is none) and completes when it closed.
using PlaybackPush = std::function<QFuture<void>(const std::optional<MediaList>& episodes)>;

struct EpisodeContextResolution {
    MediaList episodes;
    bool profileChanged = false;
};

// "<source id or <no-profile>>:<generation>:<kind>:<item id>".
QString playbackLaunchKey(const std::optional<QString>& profileId, int generation, const MediaItem& item);
// The keys running for the session's controller.
QStringList playbackLaunchesInFlight(const AppSession& session);

// Completes when the launch ended: dropped, stale, or once `push` completed. An error of `push`
// or `stillCurrent` fails it after the key is gone. `context` carries the continuations: when it
// goes first the launch ends (and its key with it).
QFuture<void> launchPlayback(QObject* context, std::function<bool()> stillCurrent, PlaybackLaunchServices services,
                             MediaItemPtr item, PlaybackPush push, PlaybackLaunchOptions options = {});

// The series an episode belongs to in the active catalog, or null.
MediaItemPtr playbackSeriesOf(const PlaybackLaunchServices& services, const MediaItem& item);
QFuture<EpisodeContextResolution> resolveEpisodeContextDetailed(QObject* context, PlaybackLaunchServices services,
                                                                const MediaItemPtr& item, int generation,
                                                                const std::optional<QString>& profileId);

}  // namespace oxlen
