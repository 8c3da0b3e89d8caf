/*
 * Builds the live tab out of the application's services: the list flows go into the item menu, and
 * both go with the launcher into the screen model. Playing a channel comes back through
 * Launcher::play(), which turns the request into player options and passes it to the player pages
 * with the tab as the caller.
 */
#include "features/shell/live_tab.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/guide/tv_guide_service.h"
#include "core/util/async.h"
#include "features/player/player_pages.h"
#include "features/tv/engine_preview_session.h"

namespace oxlen {

// Members are built in the order the header declares them, not the order written here. screen_
// takes the addresses of flows_, menu_ and launcher_, so it must stay declared after them; it is
// then also destroyed before them.
LiveTab::LiveTab(Parts parts, QObject* parent)
    : QObject(parent),
      flows_(ListFlows::Parts{parts.controller.library(), parts.controller.sources().session(), parts.dialogs,
                              parts.toasts, parts.texts}),
      menu_(DesktopItemMenuActions::Parts{parts.controller.library(), flows_, parts.toasts, parts.texts}),
      launcher_(parts.player, this),
      screen_(LiveTvScreenModel::Parts{
          parts.controller.state(), parts.controller.sources().session(), parts.controller.library(),
          parts.controller.playback(), parts.texts, parts.toasts, parts.clock, parts.timers,
          parts.controller.lifecycle(),
          parts.previewSessions ? parts.previewSessions : enginePreviewSessionFactory(parts.timers), &launcher_,
          &flows_, &menu_}),
      catalogRetry_(parts.controller.state(), parts.controller.sources()) {
    // Checked first because changes() is called on the guide itself.
    if (parts.guide) screen_.setGuide({parts.guide, &parts.guide->changes()});
}

LiveTab::~LiveTab() = default;

QFuture<void> LiveTab::Launcher::play(const LivePlayRequest& request) {
    // The player takes the preview's running engine when it plays the channel the preview shows; a
    // programme from its start plays its archive window on an engine of its own.
    PlayItemOptions options;
    options.startFullScreen = request.fullScreen;
    options.channelList = request.channelList;
    options.liveReturn = request.liveReturn;
    // The window's arguments go end, now, start, not in order of time.
    if (request.catchup)
        options.catchup = CatchupWindow::program(request.catchup->end, request.catchup->now, request.catchup->start,
                                                 request.catchup->title);
    return player_.playItem(request.item, std::move(options), caller_.data());
}

}  // namespace oxlen
