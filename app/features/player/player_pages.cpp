/*
 * Keeps at most one player session on show and gives whoever started playback a future that
 * finishes when that page is gone. A play request passes through launchPlayback to push and show,
 * which creates the session, and closed takes it down again. Switching channel or episode swaps
 * the session through replaceCurrent but leaves the pending future alone, so one future can span
 * several sessions. Sessions get their engines from the spare, which must therefore outlive them.
 */
#include "features/player/player_pages.h"

#include "core/models/app_session.h"
#include "core/services/app/playback_launcher.h"
#include "core/services/playback/engine_player.h"
#include "core/util/log.h"
#include "features/player/player_engine_spare.h"
#include "features/player/player_input.h"

#include <stdexcept>

namespace oxlen {

PlayerPages::PlayerPages(const AppSession& session, PlayerSessionServices services, QObject* parent)
    : QObject(parent), session_(session), services_(std::move(services)) {
    services_.replaceRoute = [this](PlayerSession& from, PlayerRoute route) { replaceCurrent(from, std::move(route)); };
    // The spare has to take the real factory before the next line overwrites it, or it would be
    // handed a function that calls back into itself. Both functions below hold a bare pointer to
    // the spare, so it is never swapped for another object while sessions can exist.
    spare_ = std::make_unique<PlayerEngineSpare>(std::move(services_.makeEngine), services_.timers);
    services_.makeEngine = [spare = spare_.get()](const PlayerRoute& route) { return spare->take(route); };
    services_.videoReadyAhead = [spare = spare_.get()](EnginePlayer& engine) { return spare->viewReady(engine); };
}

// The session goes before the spare its functions point to. The promise is finished by hand
// because a QPromise destroyed unfinished cancels its future.
PlayerPages::~PlayerPages() {
    current_.reset();
    spare_.reset();
    if (auto closed = std::exchange(currentClosed_, nullptr)) closed->finish();
}

QFuture<void> PlayerPages::playItem(const MediaItemPtr& item, PlayItemOptions options, QObject* caller) {
    if (!item || !item->isPlayable()) return doneFuture();
    const std::optional<QString> profileId =
        session_.profile() ? std::optional<QString>(session_.profile()->id) : std::nullopt;
    const int generation = session_.profileGeneration();
    // A null QPointer could mean either no caller or one already destroyed; this flag tells them
    // apart, and only the second stops the launch.
    const bool hasCaller = caller != nullptr;
    QPointer<QObject> view(caller);
    // True while the request still belongs to the same view and profile. The id alone is not
    // enough: the same id with generation 5 instead of 3 fails.
    auto owns = [this, view, hasCaller, profileId, generation] {
        const std::optional<QString> active =
            session_.profile() ? std::optional<QString>(session_.profile()->id) : std::nullopt;
        return (!hasCaller || view) && active == profileId && session_.profileGeneration() == generation;
    };
    auto push = [this, item, options, view, hasCaller](const std::optional<MediaList>& list) -> QFuture<void> {
        if (hasCaller && !view) return doneFuture();
        PlayerRoute route;
        route.item = item;
        route.itemList = list;
        if (!list && item->kind() == MediaKind::live) route.itemList = options.channelList;
        route.startMode = options.startMode;
        route.startFullScreen = options.startFullScreen;
        route.catchup = options.catchup;
        route.liveReturn = options.liveReturn;
        QFuture<void> shown = show(std::move(route));
        if (!options.onReturned) return shown;
        // The callback runs before waitForFinished, which does not block on a finished future but
        // rethrows its failure into the returned one.
        return thenOn(shown, this, [returned = options.onReturned](QFuture<void> done) {
            returned();
            done.waitForFinished();
        });
    };
    // Moving the launch options out is fine here since push holds its own copy of options.
    return launchPlayback(this, owns, {session_, services_.library, services_.playback}, item, push,
                          std::move(options.launch));
}

void PlayerPages::play(const QVariant& item, int startMode) {
    guarded([&] {
        // A variant holding some other type yields a null item, which playItem answers with a
        // finished future.
        const MediaItemPtr chosen = item.value<MediaItemPtr>();
        PlayItemOptions options;
        options.startMode = startMode == Resume    ? PlayerStartMode::resume
                            : startMode == Restart ? PlayerStartMode::restart
                                                   : PlayerStartMode::preference;
        drop(playItem(chosen, options), this, logPlayback(), "playing an item");
    });
}

// Only the spare's inner factory changes, so the functions already handed to sessions stay valid.
void PlayerPages::setEngineFactory(std::function<std::unique_ptr<EnginePlayer>(const PlayerRoute&)> make) {
    spare_->setMake(std::move(make));
}

void PlayerPages::prepareEngine() {
    if (!current_) spare_->prepare();
}

void PlayerPages::closeCurrent() {
    guarded([&] {
        if (current_) current_->close();
    });
}

// With no session or no input there is nothing to save, and the answer is an immediate yes.
void PlayerPages::requestExit(std::function<void(bool)> answer) {
    if (current_ && current_->input()) return current_->input()->exitSave().request(std::move(answer));
    answer(true);
}

QFuture<void> PlayerPages::show(PlayerRoute route) {
    // A page shown while another is up takes its place.
    if (current_) closed(current_.get());
    current_ = std::make_unique<PlayerSession>(services_, std::move(route));
    currentClosed_ = std::make_shared<QPromise<void>>();
    currentClosed_->start();
    // Taken before adopt, whose signal runs handlers that might close the page and clear the
    // promise.
    QFuture<void> done = currentClosed_->future();
    adopt(current_.get());
    return done;
}

void PlayerPages::adopt(PlayerSession* shown) {
    // Queued because closed deletes the session, which must not happen while it is still emitting.
    connect(
        shown, &PlayerSession::closeRequested, this, [this, shown] { closed(shown); }, Qt::QueuedConnection);
    // A player that can switch to another channel or episode has the next engine made once it plays.
    connect(shown, &PlayerSession::changed, this, [this, shown] {
        if (current_.get() == shown && shown->openCompleted() &&
            (shown->hasNextChannel() || shown->hasPreviousChannel() || shown->hasNextEpisode() ||
             shown->hasPreviousEpisode()))
            spare_->prepare();
    });
    Q_EMIT currentChanged();
}

void PlayerPages::replaceCurrent(PlayerSession& from, PlayerRoute route) {
    if (current_.get() != &from) throw std::logic_error("the player to replace is not shown");
    // Built before the swap, so if construction throws, the current session stays in place.
    auto next = std::make_unique<PlayerSession>(services_, std::move(route));
    // The replaced player is inside its own call: it goes on a later turn, its engine stopping.
    std::unique_ptr<PlayerSession> going = std::exchange(current_, std::move(next));
    disconnect(going.get(), nullptr, this, nullptr);
    going.release()->deleteLater();
    adopt(current_.get());
}

void PlayerPages::closed(PlayerSession* session) {
    // A close request that arrives late from a session already replaced is ignored here.
    if (current_.get() != session) return;
    // The view lets go of the session first, then the session ends.
    std::unique_ptr<PlayerSession> going = std::move(current_);
    Q_EMIT currentChanged();
    going.reset();
    spare_->renew();
    // Finished last, once the session is gone, and with the member emptied beforehand, so a
    // continuation that opens another page does not have its new promise cleared.
    if (auto promise = std::exchange(currentClosed_, nullptr)) promise->finish();
}

}  // namespace oxlen
