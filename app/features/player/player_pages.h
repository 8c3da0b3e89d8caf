#pragma once

// The player's page over the main window: `playItem` checks that the item plays, ties the launch
// to the source active when the user asked, lets the launcher resolve the episode list and shows
// the player as the window's top layer until it closes. One player shows at a time.

#include "core/services/app/playback_launcher.h"
#include "core/services/playback/player_resume.h"
#include "features/player/player_session.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppSession;
class PlayerEngineSpare;

struct PlayItemOptions {
    PlayerStartMode startMode = PlayerStartMode::preference;
    bool startFullScreen = false;
    // The channels the player switches through; for live items only.
    std::optional<MediaList> channelList;
    // A live channel's archive window to play instead of its live stream.
    std::optional<CatchupWindow> catchup;
    std::function<void()> onReturned;
    // The episode list and the source the launch is tied to, when the caller knows them.
    PlaybackLaunchOptions launch;
    // Opened from the live screen (with its preview's engine, when it plays the channel).
    std::shared_ptr<LiveTvReturn> liveReturn;
};

class PlayerPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root")
    Q_PROPERTY(oxlen::PlayerSession* current READ current NOTIFY currentChanged)
public:
    // How a view asks the player to treat a saved position.
    enum StartMode { Preference, Resume, Restart };
    Q_ENUM(StartMode)

    PlayerPages(const AppSession& session, PlayerSessionServices services, QObject* parent = nullptr);
    ~PlayerPages() override;

    PlayerSession* current() const { return current_.get(); }

    // Completes once the player page has closed (at once when nothing was shown). `caller` is the
    // asking view: once it is gone nothing is pushed.
    QFuture<void> playItem(const MediaItemPtr& item, PlayItemOptions options = {}, QObject* caller = nullptr);
    // From a view: a MediaItemPtr and a StartMode.
    Q_INVOKABLE void play(const QVariant& item, int startMode = 0);
    Q_INVOKABLE void closeCurrent();
    // The application is asked to exit: the shown player saves its position first (at most 2 s).
    void requestExit(std::function<void(bool allowed)> answer);
    // The engines of the players shown from now on (the benchmark's are silent).
    void setEngineFactory(std::function<std::unique_ptr<EnginePlayer>(const PlayerRoute&)> make);
    // Makes the next player's engine ahead, while nothing plays (again after each player).
    void prepareEngine();
    PlayerEngineSpare& engineSpare() const { return *spare_; }

Q_SIGNALS:
    void currentChanged();

private:
    QFuture<void> show(PlayerRoute route);
    // A new player for `route` takes the place of `from`; the launch that showed `from` stays held
    // until the new one closes.
    void replaceCurrent(PlayerSession& from, PlayerRoute route);
    void adopt(PlayerSession* shown);
    void closed(PlayerSession* session);

    const AppSession& session_;
    PlayerSessionServices services_;
    std::unique_ptr<PlayerEngineSpare> spare_;
    std::unique_ptr<PlayerSession> current_;
    std::shared_ptr<QPromise<void>> currentClosed_;
};

}  // namespace oxlen
