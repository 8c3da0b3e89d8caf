#include "features/player/player_pages.h"

#include "core/models/app_session.h"
#include "core/services/app/playback_launcher.h"
#include "core/util/log.h"

namespace oxlen {

PlayerPages::PlayerPages(const AppSession& session, PlayerSessionServices services, QObject* parent)
    : QObject(parent), session_(session), services_(std::move(services)) {}

PlayerPages::~PlayerPages() {
    current_.reset();
    if (auto closed = std::exchange(currentClosed_, nullptr)) closed->finish();
}

QFuture<void> PlayerPages::playItem(const MediaItemPtr& item, PlayItemOptions options, QObject* caller) {
    if (!item || !item->isPlayable()) return doneFuture();
    const std::optional<QString> profileId =
        session_.profile() ? std::optional<QString>(session_.profile()->id) : std::nullopt;
    const int generation = session_.profileGeneration();
    const bool hasCaller = caller != nullptr;
    QPointer<QObject> view(caller);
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
        QFuture<void> shown = show(std::move(route));
        if (!options.onReturned) return shown;
        return thenOn(shown, this, [returned = options.onReturned](QFuture<void> done) {
            returned();
            done.waitForFinished();
        });
    };
    return launchPlayback(this, owns, {session_, services_.library, services_.playback}, item, push, options.launch);
}

void PlayerPages::play(const QVariant& item, int startMode) {
    guarded([&] {
        const MediaItemPtr chosen = item.value<MediaItemPtr>();
        PlayItemOptions options;
        options.startMode = startMode == Resume    ? PlayerStartMode::resume
                            : startMode == Restart ? PlayerStartMode::restart
                                                   : PlayerStartMode::preference;
        drop(playItem(chosen, options), this, logPlayback(), "playing an item");
    });
}

void PlayerPages::closeCurrent() {
    guarded([&] {
        if (current_) current_->close();
    });
}

QFuture<void> PlayerPages::show(PlayerRoute route) {
    // A page shown while another is up takes its place.
    if (current_) closed(current_.get());
    current_ = std::make_unique<PlayerSession>(services_, std::move(route));
    currentClosed_ = std::make_shared<QPromise<void>>();
    currentClosed_->start();
    QFuture<void> done = currentClosed_->future();
    PlayerSession* shown = current_.get();
    connect(
        shown, &PlayerSession::closeRequested, this, [this, shown] { closed(shown); }, Qt::QueuedConnection);
    Q_EMIT currentChanged();
    return done;
}

void PlayerPages::closed(PlayerSession* session) {
    if (current_.get() != session) return;
    // The view lets go of the session first, then the session ends.
    std::unique_ptr<PlayerSession> going = std::move(current_);
    Q_EMIT currentChanged();
    going.reset();
    if (auto promise = std::exchange(currentClosed_, nullptr)) promise->finish();
}

}  // namespace oxlen
