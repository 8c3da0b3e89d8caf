/*
 * Turns the window's player pages into the play function HomeModel takes, handing over the start
 * mode and the close callback as options.
 */
#include "features/home/home_player.h"

#include "features/player/player_pages.h"

#include <QPointer>

namespace oxlen {

HomeModel::Player homePlayer(PlayerPages& player, QObject* caller) {
    // The player is captured by reference and must outlive the returned function; the caller's
    // pointer turns null when it is destroyed.
    return [&player, caller = QPointer<QObject>(caller)](const MediaItemPtr& item, PlayerStartMode mode,
                                                         std::function<void()> onReturned) {
        PlayItemOptions options;
        options.startMode = mode;
        options.onReturned = std::move(onReturned);
        return player.playItem(item, std::move(options), caller.data());
    };
}

}  // namespace oxlen
