/*
 * Decides what one press of Play starts and hands it to the player. playDesktopItem() first asks
 * desktopResumeTargetOf() for something already begun, then plays an item that is not a series
 * directly. Only a series without such an episode has its episodes loaded, and
 * seriesResumeTarget() picks one. That load is asynchronous, so the active profile is noted before
 * it and compared afterwards.
 */
#include "features/catalog/desktop_play.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"
#include "core/services/library/series_resume_target.h"
#include "core/util/async.h"
#include "features/player/player_pages.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include <QPointer>

#include <optional>

namespace oxlen {

MediaItemPtr desktopResumeTargetOf(LibraryFacade& library, const MediaItem& item) {
    switch (item.kind()) {
        case MediaKind::live: return nullptr;
        case MediaKind::series: {
            const MediaItemPtr episode = library.seriesResumeEpisode(item);
            // An episode that fails one of these tests gives null, which sends playDesktopItem()
            // on to loading the whole series.
            if (episode && !episode->url().isEmpty() && library.resumePosition(*episode) > 0) return episode;
            return nullptr;
        }
        default:
            // An item without a stored position reads as 0 and so is not resumed.
            if (library.resumePositions().value(item.id(), 0) >= 1) return makeItem(item);
            return nullptr;
    }
}

QStringList recentItemIds(const LibraryFacade& library) {
    QStringList ids;
    for (const MediaItemPtr& recent : library.recent())
        if (recent) ids << recent->id();
    return ids;
}

QFuture<void> playDesktopItem(QObject* context, DesktopPlayServices services, const MediaItemPtr& item) {
    return attempt([&]() -> QFuture<void> {
        if (!item) return doneFuture();
        PlayItemOptions resume;
        resume.startMode = PlayerStartMode::resume;
        // Tried before the series check, so a series with a begun episode starts without loading
        // its list.
        if (const MediaItemPtr target = desktopResumeTargetOf(services.library, *item))
            return services.player.playItem(target, resume, context);
        if (item->kind() != MediaKind::series) return services.player.playItem(item, {}, context);

        const AppSession& session = services.session;
        const auto activeId = [&session]() -> std::optional<QString> {
            return session.profile() ? std::optional<QString>(session.profile()->id) : std::nullopt;
        };
        // The id and generation are copied here, before the load starts, while the session is read
        // again at each call. A new generation counts as a change even when the id is the same.
        const auto changed = [&session, activeId, id = activeId(), generation = session.profileGeneration()] {
            return activeId() != id || session.profileGeneration() != generation;
        };
        // The services are captured by value but consist of references, so the objects behind them
        // must outlive the load.
        return thenOn(services.library.loadSeriesEpisodes(item), context,
                      [services, context, changed, resume](QFuture<MediaList> loaded) -> QFuture<void> {
                          MediaList episodes;
                          try {
                              episodes = loaded.result();
                          } catch (...) {
                              if (!changed())
                                  services.toasts.present(services.texts.episodesLoadFailed(), Toast::Type::Error);
                              return doneFuture();
                          }
                          // The episodes were asked for under the earlier profile, while the
                          // recent ids and positions below are read now; going on would mix two
                          // profiles.
                          if (changed()) return doneFuture();
                          LibraryFacade& library = services.library;
                          const SeriesResumeTargetPtr target = seriesResumeTarget(
                              episodes, [&library](const MediaItem& e) { return library.isWatched(e); },
                              recentItemIds(library), library.resumePositions());
                          if (!target) {
                              services.toasts.present(services.texts.episodesNone(), Toast::Type::Error);
                              return doneFuture();
                          }
                          // Without the resume flag the episode plays with the default options, as
                          // a movie with no position does.
                          return services.player.playItem(target->episode, target->resume ? resume : PlayItemOptions{},
                                                          context);
                      });
    });
}

}  // namespace oxlen
