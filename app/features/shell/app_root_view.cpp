#include "features/shell/app_root_view.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"
#include "core/services/app/usage_counter.h"
#include "core/services/guide/tv_guide_service.h"
#include "core/services/playback/desktop_window.h"
#include "core/services/playback/engine_player.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/startup_steps.h"
#include "core/util/timers.h"
#include "features/catalog/catalog_openers.h"
#include "features/catalog/catalog_screen_model.h"
#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/desktop_menu_registry.h"
#include "features/desktop/detail/desktop_detail_page.h"
#include "features/desktop/tv_guide_scope.h"
#include "features/home/home_model.h"
#include "features/home/home_player.h"
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"
#include "features/lists/watchlist_page_model.h"
#include "features/onboarding/playlist_file_dialog.h"
#include "features/onboarding/source_form_services.h"
#include "features/player/player_pages.h"
#include "features/search/search_opening.h"
#include "features/search/search_palette_model.h"
#include "features/shell/cancel_download_confirmation.h"
#include "features/shell/desktop_shell_models.h"
#include "features/shell/live_tab.h"
#include "features/shell/orientation_policy.h"
#include "features/shell/root_view_model.h"
#include "features/shell/source_status_view_model.h"
#include "features/shell/source_upgrade_banner_view_model.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/qml_module.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace oxlen {

namespace {

// A model made for one view goes after the view's items (they read it to the end).
template <class T>
T* tiedTo(T* made, QObject* view) {
    QObject::connect(view, &QObject::destroyed, made, &QObject::deleteLater);
    return made;
}

std::atomic<const char*> shownPhase{"held"};
// What the frame being drawn shows: the phase when it was synchronised.
std::atomic<const char*> drawnPhase{"held"};

// With OXLEN_FRAME_TRACE set, every frame the window swaps is written to standard error as
// "oxlen-frame <monotonic ns> <what it shows>", and the window keeps drawing (at a display's pace)
// while the start-up runs, so that a frozen event loop shows as a gap between frames (oxlen-bench
// ui-start).
void traceFrame() {
    std::fprintf(stderr, "oxlen-frame %lld %s\n", startupTraceNs(), drawnPhase.load());
}

// "shell-loaded": the shell made, with the stored catalog in place.
const char* phaseOf(const RootViewModel& model, AppController& controller, bool contentMade) {
    if (!model.splashReleased()) return "held";
    switch (model.page()) {
        case RootViewModel::Page::Boot: return "boot";
        case RootViewModel::Page::AddSource: return "add-source";
        case RootViewModel::Page::Shell: break;
    }
    LibraryFacade& library = controller.library();
    const auto held = [](const SharedMediaList& list) { return list && !list->empty(); };
    const bool loaded = contentMade && !controller.state().isLoading() &&
                        (held(library.live()) || held(library.movies()) || held(library.series()));
    return loaded ? "shell-loaded" : "shell";
}

}  // namespace

AppRootView::AppRootView(CrashReporting& crashReporting, AppEnvironment environment, QQuickItem* parent)
    : QQuickItem(parent),
      crashReporting_(crashReporting),
      environment_(std::move(environment)),
      timers_(environment_.timers ? *environment_.timers : QtTimers::instance()) {
    setObjectName(QStringLiteral("app-root"));
    setFlag(ItemIsFocusScope);
}

AppRootView::~AppRootView() {
    disconnect(frameSwapped_);
    // The QML goes first, then what it showed, then the engine that made it.
    delete std::exchange(content_, nullptr);
    for (const QPointer<DesktopShellModels>& shell : std::as_const(shells_)) delete shell.data();
    itemMenu_.reset();
    searchOpening_.reset();
    catalog_.reset();
    catalogLists_.reset();
    dialogs_.reset();
    // The player saves its position through the controller, which goes after it.
    player_.reset();
    playerLists_.reset();
    sourceForm_.reset();
    cancelDownload_.reset();
    orientation_.reset();
    sourceStatus_.reset();
    upgradeBanner_.reset();
    model_.reset();
    controller_.reset();
    texts_.reset();
    engine_.reset();
}

void AppRootView::start() {
    if (started_) return;
    started_ = true;
    traceStartupStep("start");
    // The controller with the automatic refresh off until the settings say otherwise.
    const Clock& clock = environment_.clock ? *environment_.clock : SystemClock::instance();
    scheduler_ = std::make_unique<AutoRefreshScheduler>(0, AutoRefreshScheduler::kDefaultRetryDelayMs, clock, timers_);
    controller_ = std::make_unique<AppController>(scheduler_.get(), crashReporting_, environment_);
    const AppState& state = controller_->state();
    SourceOperations& sources = controller_->sources();

    texts_ = std::make_unique<AppTexts>();
    AppController* controller = controller_.get();
    model_ = std::make_unique<RootViewModel>(
        RootViewModel::Parts{state, sources.session(), controller_->settings(), *texts_, timers_,
                             [controller] { return controller->retryInitialize(); }});
    upgradeBanner_ = std::make_unique<SourceUpgradeBannerViewModel>(state, sources, *texts_);
    sourceStatus_ = std::make_unique<SourceStatusViewModel>(state, sources.session(), *texts_, clock);
    orientation_ = std::make_unique<OrientationPolicy>(state, DesktopOrientations::instance());
    cancelDownload_ = std::make_unique<CancelDownloadConfirmation>();
    dialogs_ = std::make_unique<DesktopDialogs>();
    playerLists_ = std::make_unique<ListFlows>(
        ListFlows::Parts{controller_->library(), sources.session(), *dialogs_, ToastCenter::instance(), *texts_});
    PlayerSessionServices playerServices{
        controller_->library(),
        controller_->playback(),
        controller_->settings(),
        *texts_,
        timers_,
        clock,
        &crashReporting_,
        [](const PlayerRoute& route) {
            return EnginePlayer::forDevice(PlayerEngineConfig::forDevice(route.compatibleVideo));
        },
        &controller_->lifecycle(),
        &ToastCenter::instance(),
        environment_.messenger};
    playerServices.actions = {&state, &controller_->downloads(), dialogs_.get(), cancelDownload_.get(),
                              playerLists_.get()};
    player_ = std::make_unique<PlayerPages>(sources.session(), std::move(playerServices));
    sourceForm_ = std::make_unique<SourceFormServices>(SourceFormServices::Parts{
        state, sources, controller_->settings(), *texts_, ToastCenter::instance(), playlistFileDialog(this)});
    catalogLists_ = std::make_unique<ListFlows>(
        ListFlows::Parts{controller_->library(), sources.session(), *dialogs_, ToastCenter::instance(), *texts_});
    catalog_ = std::make_unique<CatalogOpeners>(
        CatalogDetailServices{state, sources.session(), controller_->library(), *player_, *catalogLists_,
                              ToastCenter::instance(), *texts_, &controller_->downloads(), dialogs_.get(), &timers_});
    searchOpening_ =
        std::make_unique<SearchOpening>(SearchOpening::Parts{*player_, *catalog_, ToastCenter::instance(), *texts_});
    itemMenu_ = std::make_unique<DesktopItemMenuActions>(
        DesktopItemMenuActions::Parts{controller_->library(), *catalogLists_, ToastCenter::instance(), *texts_});
    itemMenu_->setPlay(
        [catalog = catalog_.get()](const MediaItemPtr& item) { catalog->play(QVariant::fromValue(item)); });
    connect(model_.get(), &RootViewModel::firstFrameReleased, this, &AppRootView::releaseFirstFrame);
    // Once the shell shows with its catalog in, the first player's engine is made ahead: loading
    // the engine's library holds the event loop a while, which the catalog's start should not wait on.
    auto enginePending = std::make_shared<bool>(false);
    const auto prepareEngine = [this, enginePending] {
        if (!*enginePending || controller_->state().isLoading()) return;
        *enginePending = false;
        player_->prepareEngine();
    };
    connect(model_.get(), &RootViewModel::contentChanged, this, [this, enginePending, prepareEngine] {
        *enginePending = model_->page() == RootViewModel::Page::Shell;
        prepareEngine();
    });
    connect(&state, &AppState::changed, this, prepareEngine);
    if (startupTraceOn()) {
        // The event loop's longest freeze while the start-up runs, told with the loaded shell.
        auto* ticker = new QTimer(this);
        ticker->setInterval(1);
        auto last = std::make_shared<long long>(startupTraceNs());
        auto longest = std::make_shared<long long>(0);
        connect(ticker, &QTimer::timeout, this, [ticker, last, longest] {
            const long long now = startupTraceNs();
            *longest = std::max(*longest, now - *last);
            *last = now;
            if (std::strcmp(shownPhase.load(), "shell-loaded") != 0) return;
            ticker->stop();
            char step[48];
            std::snprintf(step, sizeof step, "event-loop-stall-%.1f-ms", double(*longest) / 1e6);
            traceStartupStep(step);
        });
        ticker->start();
        const auto phase = [this] { shownPhase = phaseOf(*model_, *controller_, contentMade()); };
        connect(model_.get(), &RootViewModel::contentChanged, this, phase);
        connect(&state, &AppState::changed, this, phase);
    }

    traceStartupStep("view-models");
    engine_ = std::make_unique<QQmlEngine>();
    addQmlModuleImportPath(*engine_);
    engine_->setIncubationController(&incubation_);
    engine_->setUiLanguage(model_->languageCode());
    connect(model_.get(), &RootViewModel::snapshotChanged, this,
            [this] { engine_->setUiLanguage(model_->languageCode()); });
    QQmlComponent component(engine_.get(), qmlFileUrl(QStringLiteral("AppRoot")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(this)}}));
    content_ = qobject_cast<QQuickItem*>(made.get());
    if (!content_) {
        for (const QQmlError& error : component.errors()) qCWarning(logUi).noquote() << error.toString();
        return;
    }
    made.release();
    traceStartupStep("qml");
    // Held: nothing of the root shows until the splash is released.
    content_->setVisible(model_->splashReleased());
    content_->setParent(this);
    content_->setParentItem(this);
    content_->setSize(size());
    content_->setFocus(true);
    if (window()) window()->setTitle(model_->title());
    // A window drawn before the start counts as the first frame.
    if (firstFrameDrawn_) {
        firstFrameDrawn_ = false;
        frameSwapped();
    }
}

void AppRootView::releaseFirstFrame() {
    if (firstFrameReleased_ || !content_) return;
    firstFrameReleased_ = true;
    traceStartupStep("released");
    content_->setVisible(true);
    releasedFrame_->store(1);
    if (startupTraceOn()) shownPhase = phaseOf(*model_, *controller_, contentMade());
}

bool AppRootView::contentMade() {
    if (!content_) return false;
    // The switcher's loader, made with the root; its item is there once the content is made.
    if (!contentLoader_) contentLoader_ = content_->findChild<QObject*>(QStringLiteral("root-content"));
    return contentLoader_ && contentLoader_->property("item").value<QObject*>() != nullptr;
}

void AppRootView::requestExit(std::function<void(bool)> answer) {
    if (player_) return player_->requestExit(std::move(answer));
    answer(true);
}

void AppRootView::firstContentMade() {
    // Not from inside the incubation that made the content: on the next turn.
    QTimer::singleShot(0, this, [this] {
        if (engine_) engine_->setIncubationController(nullptr);
    });
}

void AppRootView::toggleFullScreen() {
    guarded([this] { DesktopWindow(environment_.messenger).toggleFullScreen(); });
}

DesktopShellModels* AppRootView::desktopShell() const {
    for (auto at = shells_.crbegin(); at != shells_.crend(); ++at)
        if (*at) return at->data();
    return nullptr;
}

DesktopShellModels* AppRootView::makeDesktopShell(QQuickItem* shell) {
    if (!controller_ || !shell) return nullptr;
    DesktopShellModels* made = nullptr;
    guarded([&] {
        SourceOperations& sources = controller_->sources();
        // A guide provided above the shell serves it; otherwise the shell has one of its own.
        std::unique_ptr<TvGuideService> guide;
        if (!TvGuideScope::maybeOf(shell)) guide = controller_->library().makeTvGuideService();
        made = new DesktopShellModels(
            DesktopShellState::Parts{controller_->state(), sources.session(), *texts_, [this] { toggleFullScreen(); },
                                     DesktopMenuRegistry::maybeOf(shell)},
            DesktopSidebarViewModel::Parts{controller_->state(), sources, controller_->library(), *texts_,
                                           ToastCenter::instance()},
            std::move(guide), this);
        tiedTo(made, shell);
        shells_.removeAll(nullptr);
        shells_ << made;
    });
    return made;
}

CatalogScreenModel* AppRootView::makeCatalogScreen(bool series, QQuickItem* view) {
    if (!controller_ || !view) return nullptr;
    CatalogScreenModel* made = nullptr;
    guarded([&] {
        made = new CatalogScreenModel(
            CatalogScreenModel::Parts{controller_->state(), controller_->sources(), controller_->library(),
                                      controller_->downloads(), *texts_, ToastCenter::instance(), timers_},
            series ? MediaKind::series : MediaKind::movie, this);
        tiedTo(made, view);
    });
    return made;
}

DesktopDetailPage* AppRootView::makeDetailPage(const QVariant& item, QQuickItem* view) {
    if (!controller_ || !view || !player_ || !dialogs_) return nullptr;
    DesktopDetailPage* made = nullptr;
    guarded([&] {
        const MediaItemPtr shown = item.value<MediaItemPtr>();
        if (!shown) return;
        PlayerPages& player = *player_;
        DetailPlay play = [&player](const MediaItemPtr& chosen, PlayItemOptions options, QObject* caller) {
            return player.playItem(chosen, std::move(options), caller);
        };
        AppController& c = *controller_;
        made = new DesktopDetailPage(
            DetailPageParts{c.state(), c.sources().session(), c.library(), c.downloads(), nullptr, *dialogs_,
                            ToastCenter::instance(), *texts_, timers_, std::move(play)},
            ListFlows::Parts{c.library(), c.sources().session(), *dialogs_, ToastCenter::instance(), *texts_}, shown,
            this);
        tiedTo(made, view);
    });
    return made;
}

LiveTab* AppRootView::makeLiveTab(DesktopShellModels* shell, QQuickItem* view) {
    if (!controller_ || !view || !player_ || !dialogs_) return nullptr;
    LiveTab* made = nullptr;
    guarded([&] {
        const Clock& clock = environment_.clock ? *environment_.clock : SystemClock::instance();
        // The nearest scope's guide: the shell's own, or one provided above the shell.
        TvGuideService* guide = TvGuideScope::maybeOf(view);
        if (!guide && shell) guide = shell->guideService();
        made = new LiveTab(
            LiveTab::Parts{*controller_, *texts_, *dialogs_, ToastCenter::instance(), clock, timers_, *player_, guide},
            this);
        tiedTo(made, view);
    });
    return made;
}

HomeModel* AppRootView::makeHome(QQuickItem* view) {
    if (!controller_ || !view || !player_ || !dialogs_) return nullptr;
    HomeModel* made = nullptr;
    guarded([&] {
        // The home's own picker: the catalog's flows answer the route layer's picker, and one
        // choice must open one picker.
        auto flows = std::make_unique<ListFlows>(ListFlows::Parts{
            controller_->library(), controller_->sources().session(), *dialogs_, ToastCenter::instance(), *texts_});
        made = new HomeModel(
            HomeModel::Parts{controller_->state(), controller_->sources().session(), controller_->library(), *texts_,
                             ToastCenter::instance(), homePlayer(*player_, view), flows.get(), &controller_->sources()},
            this);
        flows.release()->setParent(made);
        tiedTo(made, view);
    });
    return made;
}

WatchlistPageModel* AppRootView::makeWatchlist(QQuickItem* view) {
    if (!controller_ || !view || !dialogs_) return nullptr;
    WatchlistPageModel* made = nullptr;
    guarded([&] {
        made = new WatchlistPageModel(
            WatchlistPageModel::Parts{controller_->state(), controller_->sources().session(), controller_->library(),
                                      *texts_, ToastCenter::instance(), *dialogs_},
            this);
        tiedTo(made, view);
    });
    return made;
}

SearchPaletteModel* AppRootView::makeSearchPalette(DesktopShellModels* shell, QQuickItem* view) {
    if (!controller_ || !view) return nullptr;
    SearchPaletteModel* made = nullptr;
    guarded([&] {
        LibraryFacade& library = controller_->library();
        PlaybackUrls& urls = controller_->playback();
        made = new SearchPaletteModel(
            SearchPaletteModel::Parts{
                *texts_, timers_, [&urls](const OwnershipToken& token) { return urls.validateOwnershipToken(token); },
                [] { UsageCounter::mark(UsageFeature::search); }},
            library.visibleCatalog(), library.stbSearchSource(), urls.createOwnershipToken(), this);
        auto answered = std::make_shared<bool>(false);
        connect(made, &SearchPaletteModel::closed, this,
                [this, answered, shell = QPointer<DesktopShellModels>(shell)](const QVariant& chosen) {
                    *answered = true;
                    guarded([&] {
                        if (searchOpening_) searchOpening_->finish(chosen, shell ? shell->shell() : nullptr);
                    });
                });
        // A palette whose view goes unanswered (its shell went) lets the next one open.
        connect(made, &QObject::destroyed, this, [this, answered] {
            if (!*answered && searchOpening_) searchOpening_->finish({}, nullptr);
        });
        tiedTo(made, view);
    });
    return made;
}

void AppRootView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (content_) content_->setSize(newGeometry.size());
}

void AppRootView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    watchWindow(value.window);
}

void AppRootView::watchWindow(QQuickWindow* window) {
    disconnect(frameSwapped_);
    if (!window) return;
    if (model_) window->setTitle(model_->title());
    if (startupTraceOn()) {
        // The event loop waits while a frame is synchronised: the phase then is what the frame
        // draws (what changes while it is drawn shows in the next one).
        connect(
            window, &QQuickWindow::afterSynchronizing, window, [] { drawnPhase = shownPhase.load(); },
            Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, window, traceFrame, Qt::DirectConnection);
    }
    // On the render thread: the first frame synchronised after the release is the first that shows
    // the root; once it is swapped the root knows the splash is on the screen.
    connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [state = releasedFrame_] {
            int released = 1;
            state->compare_exchange_strong(released, 2);
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, window,
        [state = releasedFrame_] {
            int synchronised = 2;
            state->compare_exchange_strong(synchronised, 3);
        },
        Qt::DirectConnection);
    // Emitted on the render thread: what follows runs on the event loop, after the frame is out.
    frameSwapped_ =
        connect(window, &QQuickWindow::frameSwapped, this, &AppRootView::frameSwapped, Qt::QueuedConnection);
}

void AppRootView::frameSwapped() {
    // At most a display's 60 frames a second: a software renderer without vsync would otherwise
    // draw as fast as it can and take the processor from the start-up it watches.
    if (startupTraceOn() && window()) {
        QTimer::singleShot(16, window(), &QQuickWindow::update);
        // The content is made across frames: what the next frame shows may have changed meanwhile.
        if (model_) shownPhase = phaseOf(*model_, *controller_, contentMade());
    }
    if (model_ && releasedFrame_->load() == 3) model_->markSplashDrawn();
    // Followed until the start-up has begun and the splash is on the screen.
    if (!startupTraceOn() && firstFrameDrawn_ && model_ && model_->splashDrawn()) disconnect(frameSwapped_);
    if (firstFrameDrawn_) return;
    firstFrameDrawn_ = true;
    // Before the start there is no controller yet: the start takes this frame as the first.
    if (!controller_) return;
    traceStartupStep("first-frame");
    guarded([this] { controller_->startAfterFirstFrame(); });
    traceStartupStep("start-up-begun");
}

}  // namespace oxlen

#include "moc_app_root_view.cpp"
