#pragma once

// The live TV tab: the channels of the chosen category and search, the selection driven by keys
// and clicks, the guide of the selected channel for the current half hour, the muted preview that
// follows the selection and the open of a channel in the player with the preview's engine. The
// view calls afterFrame() once per frame; the state changes it tells arrive with `changed`. UI
// thread only.

#include "core/models/media.h"
#include "core/models/saved_list.h"
#include "core/services/guide/tv_guide.h"
#include "core/services/tv/tv_channel_lists.h"
#include "core/util/timers.h"
#include "features/desktop/live/live_channels_model.h"
#include "features/desktop/live/live_tv_links.h"
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"
#include "features/tv/tv_live_preview.h"

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>

#include <memory>
#include <optional>

namespace oxlen {

class AppLifecycleSource;
class AppSession;
class AppState;
class AppTexts;
class Clock;
class LibraryFacade;
class PlaybackUrls;
class ToastCenter;
enum class AppLifecycleState;

// The layout numbers of the tab for its size.
struct LiveTvLayout {
    double contentWidth = 0;
    int columns = 4;
    double previewWidth = 0;
    double previewHeight = 0;
    bool operator==(const LiveTvLayout&) const = default;

    static LiveTvLayout of(double width, double height, bool banner);
    // The guide box stands beside the preview only with 260 px to spare after a 16 px gap.
    bool guideBoxFits() const { return contentWidth - previewWidth - 16 >= 260; }
};

class LiveTvScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the desktop shell")
    Q_PROPERTY(oxlen::LiveChannelsModel* channels READ channels CONSTANT)
    Q_PROPERTY(oxlen::TvLivePreview* preview READ preview CONSTANT)
    // The list picker's flows, or null.
    Q_PROPERTY(oxlen::ListFlows* lists READ lists CONSTANT)
    Q_PROPERTY(oxlen::DesktopItemMenuActions* itemMenu READ itemMenu CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QVariant selection READ selectionValue NOTIFY changed)
    Q_PROPERTY(QVariantList listChips READ listChips NOTIFY changed)
    // All, My list and the saved lists: { key, label } each; then their labels alone.
    Q_PROPERTY(QVariantList fixedChips READ fixedChips NOTIFY changed)
    Q_PROPERTY(QStringList fixedLabels READ fixedLabels NOTIFY changed)
    Q_PROPERTY(QStringList groupLabels READ groupLabels NOTIFY changed)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
    Q_PROPERTY(QVariantList groupChips READ groupChips NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(QVariantMap current READ currentChannel NOTIFY changed)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY changed)
    Q_PROPERTY(bool currentInMyList READ currentInMyList NOTIFY changed)
    Q_PROPERTY(QVariantMap nowProgram READ nowProgram NOTIFY changed)
    Q_PROPERTY(QVariantMap nextProgram READ nextProgram NOTIFY changed)
    Q_PROPERTY(bool showGuideBox READ showGuideBox NOTIFY changed)
    Q_PROPERTY(bool fromStartOffered READ fromStartOffered NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    Q_PROPERTY(double previewWidth READ previewWidth NOTIFY changed)
    Q_PROPERTY(double previewHeight READ previewHeight NOTIFY changed)
    // "loading", "error", "empty" or "grid".
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool showBanner READ showBanner NOTIFY changed)
    Q_PROPERTY(QString catalogError READ catalogErrorText NOTIFY changed)
    Q_PROPERTY(bool emptyIsMyList READ emptyIsMyList NOTIFY changed)
    Q_PROPERTY(bool allHidden READ allHidden NOTIFY changed)
public:
    static constexpr int kCardHeight = 104;
    static constexpr int kCardSpacing = 9;
    static constexpr int kDoubleClickMs = 400;
    static constexpr int kBackgroundStopMs = 60000;

    struct Parts {
        const AppState& state;
        const AppSession& session;
        LibraryFacade& library;
        PlaybackUrls& urls;
        const AppTexts& texts;
        ToastCenter& toasts;
        const Clock& clock;
        Timers& timers;
        AppLifecycleSource& lifecycle;
        TvPreviewSessionFactory previewSessions;
        LivePlayerLauncher* launcher = nullptr;      // none: a channel does not open
        ListFlows* lists = nullptr;                  // none: the star toggles My list alone
        DesktopItemMenuActions* itemMenu = nullptr;  // none: no context menu on the cards
    };

    // Everything in `parts` must outlive this.
    explicit LiveTvScreenModel(Parts parts, QObject* parent = nullptr);
    ~LiveTvScreenModel() override;

    LiveChannelsModel* channels() { return &channels_; }
    TvLivePreview* preview() { return preview_; }
    ListFlows* lists() const { return parts_.lists; }
    DesktopItemMenuActions* itemMenu() const { return parts_.itemMenu; }

    // Installs the guide; another one drops the guide data.
    void setGuide(LiveGuideLink guide);
    void setLauncher(LivePlayerLauncher* launcher) { parts_.launcher = launcher; }

    bool active() const { return active_; }
    void setActive(bool active);
    // A page, a player or a modal layer lies over the tab (the tab's own popups do not count).
    Q_INVOKABLE void setCovered(bool covered);
    // A context menu or the "More categories" popup of the tab opened or closed.
    Q_INVOKABLE void setMenuOpen(bool open);
    // X11 reports a minimised window as merely inactive: the view tells it.
    Q_INVOKABLE void setWindowMinimized(bool minimized);
    Q_INVOKABLE void setSize(double width, double height);
    Q_INVOKABLE void setQuery(const QString& query);
    // null = all channels.
    Q_INVOKABLE void selectGroup(const QVariant& key);
    // True when handled. `searchFocused`: the search field has the focus; `cardFocused`: a card has.
    Q_INVOKABLE bool onKey(int key, bool press, bool autoRepeat, bool searchFocused, bool cardFocused);
    // A click on the card of `row`; `keyActivated`: Enter, Numpad Enter or Space activated it.
    Q_INVOKABLE void tapChannel(int row, bool keyActivated = false);
    Q_INVOKABLE void openCurrent(bool fullScreen);
    Q_INVOKABLE void openRow(int row);
    Q_INVOKABLE void watchFromStart();
    Q_INVOKABLE void toggleFavorite(int row = -1);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void togglePause();
    // The content y that shows the row of `index` in a grid scrolled to `contentY`.
    Q_INVOKABLE double revealY(int index, double contentY, double viewportHeight) const;
    Q_INVOKABLE void afterFrame();

    QString headerText() const;
    QString query() const { return query_; }
    QVariant selectionValue() const;
    const std::optional<QString>& selection() const { return selection_; }
    bool menuOpen() const { return menuOpen_; }
    QVariantList listChips() const;
    QVariantList groupChips() const;
    QVariantList fixedChips() const;
    QStringList fixedLabels() const;
    QStringList groupLabels() const;
    bool hasCurrent() const { return current() != nullptr; }
    int currentIndex() const { return channels_.indexOf(selectedId_); }
    const std::optional<QString>& selectedId() const { return selectedId_; }
    MediaItemPtr current() const;
    QVariantMap currentChannel() const;
    QString infoLine() const;
    bool currentInMyList() const;
    QVariantMap nowProgram() const;
    QVariantMap nextProgram() const;
    bool showGuideBox() const;
    bool fromStartOffered() const { return fromStartWindow().has_value(); }
    bool muted() const { return muted_; }
    bool paused() const { return paused_; }
    int columns() const { return layout_.columns; }
    double previewWidth() const { return layout_.previewWidth; }
    double previewHeight() const { return layout_.previewHeight; }
    const LiveTvLayout& layout() const { return layout_; }
    QString body() const;
    bool showBanner() const;
    QString catalogErrorText() const;
    bool emptyIsMyList() const { return isLiveMyListKey(selection_); }
    bool allHidden() const { return allHidden_; }
    bool opening() const { return opening_; }
    const QDateTime& now() const { return now_; }
    const QString& sourceKey() const { return sourceKey_; }
    QString previewKey(const MediaItem& item) const { return sourceKey_ + QLatin1Char(':') + item.id(); }
    const QHash<QString, TvPrograms>& programs() const { return programs_; }
    const QSet<QString>& guideRequests() const { return requested_; }

Q_SIGNALS:
    void changed();
    // The view should run afterFrame() after its next frame.
    void frameWanted();
    void focusScreenRequested();
    void focusCardRequested();
    void scrollToTopRequested();
    void revealRequested(int index);

private:
    struct Shown;

    void rebuild();
    void sync();
    Shown shown() const;
    void dropGuideData();
    void request(const MediaItemPtr& item);
    void move(int step);
    void select(const MediaItemPtr& item);
    void open(const MediaItemPtr& item, bool fullScreen, std::optional<LiveCatchupWindow> catchup);
    void applyReturn();
    std::optional<LiveCatchupWindow> fromStartWindow() const;
    void scheduleTick();
    QFuture<void> onLifecycle(AppLifecycleState state);
    void trackBackground(AppLifecycleState state);
    void onBackgroundIdle();
    const TvPrograms* programsOfCurrent() const;

    Parts parts_;
    LiveChannelsModel channels_;
    QPointer<TvLivePreview> preview_;
    LiveGuideLink guide_;
    QMetaObject::Connection guideConnection_;
    quint64 lifecycleObserver_ = 0;

    bool active_ = false;
    std::optional<QString> selection_;
    std::optional<QString> selectedId_;
    QString query_;
    bool muted_ = true;
    bool paused_ = false;
    LiveTvLayout layout_;
    double width_ = 0;
    double height_ = 0;
    QDateTime now_;
    std::unique_ptr<OneShotTimer> tickTimer_;
    bool attached_ = true;
    bool covered_ = false;
    bool menuOpen_ = false;
    bool inBackground_ = false;
    bool minimized_ = false;
    std::unique_ptr<OneShotTimer> backgroundTimer_;
    bool stoppedInBackground_ = false;
    bool opening_ = false;
    bool focusPending_ = true;
    bool afterScheduled_ = false;
    std::shared_ptr<LiveTvReturn> pendingReturn_;
    std::optional<QString> lastTapId_;
    std::optional<qint64> lastTapAtMs_;

    QHash<QString, TvPrograms> programs_;
    QSet<QString> requested_;
    quint64 guideGeneration_ = 0;
    QHash<QString, int> numbers_;
    QHash<QString, int> groupCounts_;
    QStringList groups_;
    std::vector<TvLiveExtraList> listChannels_;
    std::shared_ptr<const MediaList> visible_;
    bool allHidden_ = false;
    QString sourceKey_;
    std::optional<QDateTime> windowSeen_;

    // What the derived lists were made from.
    std::shared_ptr<const MediaList> numberedLive_;
    std::shared_ptr<const MediaList> extraListsLive_;
    std::optional<QList<SavedList>> extraListsLists_;
    struct VisibleInputs {
        std::shared_ptr<const MediaList> live;
        QSet<QString> hidden;
        std::optional<QString> selection;
        QString query;
        QStringList ids;
    };
    std::optional<VisibleInputs> visibleInputs_;
    QStringList markedIds_;
    std::unique_ptr<Shown> shown_;
};

}  // namespace oxlen
