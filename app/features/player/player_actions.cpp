/*
 * Backs the buttons and the subtitle setting shown over the video. Each session change runs
 * followItem(), which rebuilds the download model when the item differs, and changes in the app
 * state are passed on as changed() so that bindings read their values again. The activate and
 * persist methods start asynchronous work and log its failures, while their Now variants return
 * the future. Neither starts anything once the session is leaving.
 */
#include "features/player/player_actions.h"

#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/settings_controller.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "features/desktop/detail/download_button_model.h"
#include "features/desktop/detail/run_download_action.h"
#include "features/lists/list_flows.h"
#include "features/player/player_input.h"
#include "features/player/player_session.h"
#include "features/shell/cancel_download_confirmation.h"
#include "l10n/app_texts.h"
#include "ui/design/theme.h"
#include "ui/design/toasts.h"

#include <QPointer>

namespace oxlen {

PlayerActions::PlayerActions(PlayerSession& session, Parts parts, QObject* parent)
    : QObject(parent), session_(session), parts_(parts) {
    // item_ starts empty, so a session that already has an item gets its download model here,
    // without waiting for a change.
    followItem();
    connect(&session_, &PlayerSession::changed, this, [this] { guarded([&] { followItem(); }); });
    if (const AppState* state = parts_.services.state) {
        connect(state, &AppState::watchStateChanged, this, &PlayerActions::changed);
        connect(state, &AppState::listsChanged, this, &PlayerActions::changed);
        connect(state, &AppState::settingsChanged, this, &PlayerActions::changed);
    }
}

PlayerActions::~PlayerActions() {
    // The picker is the player's own: it does not outlive the player.
    if (ListFlows* lists = parts_.services.lists) lists->dismissPicker();
}

void PlayerActions::followItem() {
    // The session's signal covers more than item switches; without this check each one would throw
    // away the download model.
    if (session_.item() == item_) return;
    item_ = session_.item();
    // Dropped before the checks below, so an item that cannot be downloaded leaves no button from
    // the one before.
    download_.reset();
    const PlayerActionServices& services = parts_.services;
    if (item_ && services.state && services.downloads && services.dialogs && parts_.toasts &&
        DownloadsFacade::canDownload(*item_)) {
        download_ = std::make_unique<DownloadButtonModel>(
            *services.state, DownloadActionParts{*services.downloads, *services.dialogs, *parts_.toasts, parts_.texts},
            parts_.timers, item_);
    }
    Q_EMIT changed();
}

// Asked from the library on each read and not cached; changed() is what makes the bindings ask
// again.
bool PlayerActions::inMyList() const {
    const MediaItemPtr& item = session_.item();
    return item && parts_.library.isInWatchlist(*item);
}

QString PlayerActions::myListText() const {
    const AppLocalizations& l10n = parts_.texts.localizations();
    return inMyList() ? l10n.myListRemove() : l10n.playerMyListAdd();
}

QString PlayerActions::downloadText() const {
    return parts_.texts.localizations().downloadAction();
}

double PlayerActions::subtitleFontSize() const {
    return parts_.settings.subtitleFontSize();
}

void PlayerActions::toggleMyList() {
    guarded([&] {
        // Goes through the session's input handler; a session without one ignores the click.
        if (PlayerInput* input = session_.input()) input->toggleWatchlist();
    });
}

void PlayerActions::activateDownload(Theme* theme) {
    guarded([&] { drop(activateDownloadNow(theme), this, logDownloads(), "the player's download action"); });
}

QFuture<void> PlayerActions::activateDownloadNow(Theme* theme) {
    // A download_ exists only when followItem() found the downloads, dialogs and toasts, so this
    // check also covers the dereferences below.
    if (!download_ || session_.leaving()) return doneFuture();
    // A copy, so that the answer applies to the item the question was about, even if the session
    // switches items meanwhile.
    const MediaItemPtr item = item_;
    DownloadsFacade& downloads = *parts_.services.downloads;
    CancelDownloadConfirmation* question = parts_.services.cancelDownload;
    // A running download is cancelled only after the window's question, in the player's colours.
    if (question && downloads.isDownloading(*item)) {
        QPointer<Theme> colours(theme);
        return thenOn(confirmCancelDownload(*question, colours.data()), this, [&downloads, item](QFuture<bool> answer) {
            // A question that ended without a result counts as a no, and the download goes on.
            if (answer.resultCount() == 0 || !answer.result()) return;
            downloads.cancelDownload(item);
        });
    }
    // Also reached for a running download when the window supplies no question of its own.
    return runDownloadAction(
        this, DownloadActionParts{downloads, *parts_.services.dialogs, *parts_.toasts, parts_.texts}, item);
}

void PlayerActions::persistSubtitleFontSize(double size) {
    guarded([&] { drop(persistSubtitleFontSizeNow(size), this, logPlayback(), "saving the subtitle size"); });
}

QFuture<void> PlayerActions::persistSubtitleFontSizeNow(double size) {
    if (session_.leaving()) return doneFuture();
    QFuture<void> saved = attempt([&] { return parts_.settings.setSubtitleFontSize(size); });
    // Sent before the save has finished, so that bindings read the setting again at once; a failed
    // save sends it a second time.
    Q_EMIT changed();
    return thenOn(saved, this, [this](QFuture<void> done) {
        try {
            // The future is already finished here, so this does not block; it rethrows the stored
            // error. The catch below handles it, so callers of the returned future do not see the
            // failure.
            done.waitForFinished();
        } catch (...) {
            qCWarning(logPlayback) << "the subtitle size was not saved:"
                                   << shortErrorTypeName(std::current_exception());
            // The setting went back to the stored size.
            Q_EMIT changed();
            // The error is logged in any case, but a player that is closing shows no toast.
            if (parts_.toasts && !session_.leaving())
                parts_.toasts->present(parts_.texts.localizations().operationFailed(), Toast::Type::Error);
        }
    });
}

}  // namespace oxlen
