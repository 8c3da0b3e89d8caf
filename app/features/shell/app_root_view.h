#pragma once

#include "core/platform/messenger.h"
#include "core/services/app/app_environment.h"
#include "features/shell/sliced_incubation.h"

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

#include <QList>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QQmlEngine;

namespace oxlen {

class AppController;
class AppTexts;
class AutoRefreshScheduler;
class CancelDownloadConfirmation;
class CatalogOpeners;
class CatalogScreenModel;
class DesktopDetailPage;
class CrashReporting;
class DesktopDialogs;
class DesktopItemMenuActions;
class DesktopShellModels;
class HomeModel;
class ListFlows;
class WatchlistPageModel;
class LiveTab;
class OrientationPolicy;
class PlayerPages;
class RootViewModel;
class SearchOpening;
class SearchPaletteModel;
class SourceFormServices;
class SourceStatusViewModel;
class SourceUpgradeBannerViewModel;
class Timers;

// The root item of the application (AppRoot.qml, made by the QML engine it owns). Made empty by
// the entry, it holds back the window's first frame (it shows nothing) until `start` has made the
// one controller of the run and its root, and the root has released the splash. The controller
// starts once the window has drawn its first frame.
class AppRootView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's entry")
    Q_PROPERTY(oxlen::RootViewModel* model READ model CONSTANT)
    Q_PROPERTY(oxlen::SourceUpgradeBannerViewModel* upgradeBanner READ upgradeBanner CONSTANT)
    Q_PROPERTY(oxlen::SourceStatusViewModel* sourceStatus READ sourceStatus CONSTANT)
    Q_PROPERTY(oxlen::OrientationPolicy* orientation READ orientation CONSTANT)
    Q_PROPERTY(oxlen::CancelDownloadConfirmation* cancelDownload READ cancelDownload CONSTANT)
    // The one layer of desktop dialogs of the window.
    Q_PROPERTY(oxlen::DesktopDialogs* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(oxlen::PlayerPages* player READ player CONSTANT)
    Q_PROPERTY(oxlen::SourceFormServices* sourceForm READ sourceForm CONSTANT)
    // Where catalog items open, with the compact detail screens' routes.
    Q_PROPERTY(oxlen::CatalogOpeners* catalog READ catalog CONSTANT)
    Q_PROPERTY(oxlen::SearchOpening* searchOpening READ searchOpening CONSTANT)
    // The item menu of the catalog's tiles: Play is the desktop's one-click play.
    Q_PROPERTY(oxlen::DesktopItemMenuActions* itemMenu READ itemMenu CONSTANT)
public:
    // `crashReporting` must outlive the view, like everything `environment` names; its timers
    // (the real ones when none) also time the splash.
    AppRootView(CrashReporting& crashReporting, AppEnvironment environment, QQuickItem* parent = nullptr);
    ~AppRootView() override;

    // Makes the controller and the root (once).
    void start();
    // Started, but its QML could not be made.
    bool failed() const { return started_ && !content_; }

    // Null before start.
    AppController* controller() const { return controller_.get(); }
    RootViewModel* model() const { return model_.get(); }
    SourceUpgradeBannerViewModel* upgradeBanner() const { return upgradeBanner_.get(); }
    SourceStatusViewModel* sourceStatus() const { return sourceStatus_.get(); }
    OrientationPolicy* orientation() const { return orientation_.get(); }
    CancelDownloadConfirmation* cancelDownload() const { return cancelDownload_.get(); }
    DesktopDialogs* dialogs() const { return dialogs_.get(); }
    // The models of the desktop shell shown last, while it exists.
    DesktopShellModels* desktopShell() const;
    // The player's page over the window.
    PlayerPages* player() const { return player_.get(); }
    // What the welcome screen and the source form reach.
    SourceFormServices* sourceForm() const { return sourceForm_.get(); }
    CatalogOpeners* catalog() const { return catalog_.get(); }
    SearchOpening* searchOpening() const { return searchOpening_.get(); }
    DesktopItemMenuActions* itemMenu() const { return itemMenu_.get(); }
    QQmlEngine* engine() const { return engine_.get(); }
    // The QML content, or null when it could not be made (or before start).
    QQuickItem* content() const { return content_; }

    Q_INVOKABLE void toggleFullScreen();
    // The first content is made: the engine's slices end with it. Incubating the screens'
    // asynchronous parts (the posters' skeletons) in the frames' spare time cost a catalog tab's
    // first visit a quarter of its frame: they stay unmade, as before the slices.
    Q_INVOKABLE void firstContentMade();
    // The window is about to close: a shown player saves first.
    void requestExit(std::function<void(bool allowed)> answer);
    // The models of a desktop shell being made at `shell`, gone with it; with its own guide service
    // unless a guide scope above `shell` provides one. Null before the start.
    Q_INVOKABLE oxlen::DesktopShellModels* makeDesktopShell(QQuickItem* shell);
    // The model of the movies (or the series) tab shown by `view`, gone with it; null without a
    // controller.
    Q_INVOKABLE oxlen::CatalogScreenModel* makeCatalogScreen(bool series, QQuickItem* view);
    // The live tab shown by `view` on `shell` (with its guide), gone with the view.
    Q_INVOKABLE oxlen::LiveTab* makeLiveTab(oxlen::DesktopShellModels* shell, QQuickItem* view);
    // The home tab's model shown by `view`, gone with it; null without a controller.
    Q_INVOKABLE oxlen::HomeModel* makeHome(QQuickItem* view);
    // The My list tab's model shown by `view`, gone with it; null without a controller.
    Q_INVOKABLE oxlen::WatchlistPageModel* makeWatchlist(QQuickItem* view);
    // The search palette's model over the visible catalog of now, gone with `view`; its choice
    // goes to `searchOpening` over `shell` (a channel plays, a movie or a series opens the shell's
    // detail page, an episode its compact screen).
    Q_INVOKABLE oxlen::SearchPaletteModel* makeSearchPalette(oxlen::DesktopShellModels* shell, QQuickItem* view);
    // The detail page of a movie or a series (a MediaItemPtr) shown by `view`, gone with it.
    Q_INVOKABLE oxlen::DesktopDetailPage* makeDetailPage(const QVariant& item, QQuickItem* view);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void watchWindow(QQuickWindow* window);
    void frameSwapped();
    void releaseFirstFrame();
    bool contentMade();

    CrashReporting& crashReporting_;
    AppEnvironment environment_;
    Timers& timers_;
    bool started_ = false;
    std::unique_ptr<AutoRefreshScheduler> scheduler_;
    std::unique_ptr<AppController> controller_;
    std::unique_ptr<AppTexts> texts_;
    std::unique_ptr<RootViewModel> model_;
    std::unique_ptr<SourceUpgradeBannerViewModel> upgradeBanner_;
    std::unique_ptr<SourceStatusViewModel> sourceStatus_;
    std::unique_ptr<OrientationPolicy> orientation_;
    std::unique_ptr<CancelDownloadConfirmation> cancelDownload_;
    std::unique_ptr<DesktopDialogs> dialogs_;
    QList<QPointer<DesktopShellModels>> shells_;
    std::unique_ptr<PlayerPages> player_;
    std::unique_ptr<ListFlows> playerLists_;
    std::unique_ptr<SourceFormServices> sourceForm_;
    std::unique_ptr<ListFlows> catalogLists_;
    std::unique_ptr<CatalogOpeners> catalog_;
    std::unique_ptr<SearchOpening> searchOpening_;
    std::unique_ptr<DesktopItemMenuActions> itemMenu_;
    // What the engine makes asynchronously (the content after the boot screen) is made in slices.
    SlicedIncubation incubation_;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickItem* content_ = nullptr;
    QPointer<QObject> contentLoader_;
    // The render thread's view of the release: 1 released, 2 synchronised since, 3 drawn since.
    std::shared_ptr<std::atomic<int>> releasedFrame_ = std::make_shared<std::atomic<int>>(0);
    QMetaObject::Connection frameSwapped_;
    bool firstFrameDrawn_ = false;
    bool firstFrameReleased_ = false;
};

}  // namespace oxlen
