#pragma once

// The home tab of the desktop shell: for the active source the continue-watching cards, the
// featured movie (the first "vizyon" movie, else the newest), the picks, the recently watched
// channels and the newest series, or a loading, empty or failed state. The derived lists are kept
// by the identity of the lists they come from, so a notification that changed no list costs no
// pass over the catalog; a shown value is told only when it changed. Plays through the given
// player, writes My list through the library and its list picker. UI thread only; nothing leaves
// an invokable.

#include "core/models/media.h"
#include "core/services/playback/player_resume.h"
#include "features/catalog/catalog_grid_model.h"
#include "features/catalog/catalog_retry.h"
#include "features/home/continue_removal.h"
#include "features/home/continue_shelf_model.h"
#include "features/home/home_shelf_model.h"
#include "features/lists/list_flows.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class LibraryFacade;
class SourceOperations;
class ToastCenter;

class HomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell for its home tab")
    Q_PROPERTY(Body body READ body NOTIFY shownChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY shownChanged)
    Q_PROPERTY(bool errorBanner READ errorBanner NOTIFY shownChanged)
    Q_PROPERTY(oxlen::ContinueShelfModel* continueCards READ continueCards CONSTANT)
    Q_PROPERTY(oxlen::CatalogGridModel* picks READ picks CONSTANT)
    Q_PROPERTY(oxlen::HomeShelfModel* channels READ channels CONSTANT)
    Q_PROPERTY(oxlen::HomeShelfModel* series READ series CONSTANT)
    // Where the continue cards' removal runs and shows its toast with Undo.
    Q_PROPERTY(oxlen::ContinueRemoval* removal READ removalObject CONSTANT)
    // "Try again" of the failed catalog; null without the source operations.
    Q_PROPERTY(oxlen::CatalogRetry* catalogRetry READ catalogRetry CONSTANT)
    Q_PROPERTY(bool showContinue READ showContinue NOTIFY shownChanged)
    Q_PROPERTY(bool showHero READ showHero NOTIFY shownChanged)
    Q_PROPERTY(bool showPicks READ showPicks NOTIFY shownChanged)
    Q_PROPERTY(bool showChannels READ showChannels NOTIFY shownChanged)
    Q_PROPERTY(bool showSeries READ showSeries NOTIFY shownChanged)
    // The space above the channels and the series shelves, and the channels' top divider.
    Q_PROPERTY(int channelsGap READ channelsGap NOTIFY shownChanged)
    Q_PROPERTY(int seriesGap READ seriesGap NOTIFY shownChanged)
    Q_PROPERTY(bool channelsDivider READ channelsDivider NOTIFY shownChanged)
    Q_PROPERTY(QString heroId READ heroId NOTIFY shownChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY shownChanged)
    Q_PROPERTY(QString heroMeta READ heroMeta NOTIFY shownChanged)
    Q_PROPERTY(QString heroImage READ heroImage NOTIFY shownChanged)
    Q_PROPERTY(int heroTitleSize READ heroTitleSize NOTIFY shownChanged)
    Q_PROPERTY(int heroLetterSpacing READ heroLetterSpacing NOTIFY shownChanged)
    Q_PROPERTY(bool heroInList READ heroInList NOTIFY shownChanged)
    Q_PROPERTY(bool heroWatchable READ heroWatchable NOTIFY shownChanged)
    Q_PROPERTY(QVariant heroItem READ heroItem NOTIFY shownChanged)
    // The list picker the list button opens when saved lists exist; null: none.
    Q_PROPERTY(oxlen::ListFlows* lists READ lists CONSTANT)
public:
    enum class Body { Loading, Empty, Error, Shelves };
    Q_ENUM(Body)

    // Plays an item; `onReturned` runs when the player closes. Completes when it closed.
    using Player =
        std::function<QFuture<void>(const MediaItemPtr& item, PlayerStartMode mode, std::function<void()> onReturned)>;

    struct Parts {
        const AppState& state;
        const AppSession& session;
        LibraryFacade& library;
        const AppTexts& texts;
        ToastCenter& toasts;
        Player play;
        // The list picker; none toggles My list at once.
        ListFlows* flows = nullptr;
        // For "Try again" of a failed catalog; none offers no retry.
        SourceOperations* sources = nullptr;
    };

    static constexpr int kContinueCards = 6;
    static constexpr int kPicks = 12;

    // Everything in `parts` must outlive this.
    explicit HomeModel(Parts parts, QObject* parent = nullptr);
    ~HomeModel() override;

    Body body() const { return shown_.body; }
    QString errorText() const { return shown_.errorText; }
    bool errorBanner() const { return shown_.errorBanner; }
    ContinueShelfModel* continueCards() { return &continue_; }
    CatalogGridModel* picks() { return &picks_; }
    HomeShelfModel* channels() { return &channels_; }
    HomeShelfModel* series() { return &series_; }
    ContinueRemoval* removalObject() { return &removal_; }
    CatalogRetry* catalogRetry() const { return retry_.get(); }
    bool showContinue() const { return shown_.showContinue; }
    bool showHero() const { return shown_.showHero; }
    bool showPicks() const { return shown_.showPicks; }
    bool showChannels() const { return shown_.showChannels; }
    bool showSeries() const { return shown_.showSeries; }
    int channelsGap() const { return shown_.channelsGap; }
    int seriesGap() const { return shown_.seriesGap; }
    bool channelsDivider() const { return shown_.channelsDivider; }
    QString heroId() const { return shown_.heroId; }
    QString heroTitle() const { return shown_.heroTitle; }
    QString heroMeta() const { return shown_.heroMeta; }
    QString heroImage() const { return shown_.heroImage; }
    int heroTitleSize() const { return shown_.heroTitleSize; }
    int heroLetterSpacing() const { return shown_.heroLetterSpacing; }
    bool heroInList() const { return shown_.heroInList; }
    bool heroWatchable() const { return shown_.heroWatchable; }
    QVariant heroItem() const;
    ListFlows* lists() const { return flows_.data(); }
    const MediaItemPtr& hero() const { return hero_; }
    const MediaList& candidates() const { return candidates_; }
    ContinueRemoval& removal() { return removal_; }

    // The slots of a shelf row ("continue", "picks", "channels", "series") for a width.
    Q_INVOKABLE int columns(const QString& shelf, double width) const;
    // Plays an item (a shelf's mediaItem); `resume` for a continue card.
    Q_INVOKABLE void play(const QVariant& item, bool resume = false);
    Q_INVOKABLE void playHero();
    // The featured movie on or off My list (the list picker when saved lists exist).
    Q_INVOKABLE void toggleHeroList();

    // Recomputes what the home shows (also done on every notification of the state).
    void refresh();
    // The running toggle of the featured movie, for tests; finished when none runs.
    QFuture<void> lastToggle() const { return lastToggle_; }
    QFuture<void> lastRemoval() const { return removal_.lastRemoval(); }

Q_SIGNALS:
    void shownChanged();

private:
    struct Shown {
        Body body = Body::Loading;
        QString errorText;
        bool errorBanner = false;
        bool showContinue = false;
        bool showHero = false;
        bool showPicks = false;
        bool showChannels = false;
        bool showSeries = false;
        int channelsGap = 0;
        int seriesGap = 0;
        bool channelsDivider = false;
        QString heroId;
        QString heroTitle;
        QString heroMeta;
        QString heroImage;
        int heroTitleSize = 0;
        int heroLetterSpacing = 0;
        bool heroInList = false;
        bool heroWatchable = false;
        bool operator==(const Shown&) const = default;
    };

    void playItem(const MediaItemPtr& item, PlayerStartMode mode);

    Parts parts_;
    QPointer<ListFlows> flows_;
    ContinueShelfModel continue_;
    CatalogGridModel picks_;
    HomeShelfModel channels_;
    HomeShelfModel series_;
    ContinueRemoval removal_;
    std::unique_ptr<CatalogRetry> retry_;

    // The memos, each by the identity of its source list.
    SharedMediaList movieSource_;
    MediaList candidates_;
    MediaItemPtr hero_;
    SharedMediaList seriesSource_;
    SharedMediaList liveSource_;
    qint64 recentVersion_ = -1;

    Shown shown_;
    QFuture<void> lastToggle_;
};

}  // namespace oxlen
