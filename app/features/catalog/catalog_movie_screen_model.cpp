/*
 * Backs the detail screen of a single title: header texts, play and restart, list toggle and
 * download button. The constructor takes a first snapshot of the watch state, subscribes to app
 * state changes and starts loading the details once. Until these arrive, or if they fail, the
 * texts are built from the item alone. Play and restart both end in open(), which picks the start
 * mode and reports failures.
 */
#include "features/catalog/catalog_movie_screen_model.h"

#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"
#include "features/desktop/detail/download_button_model.h"
#include "features/lists/list_flows.h"
#include "features/player/player_pages.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

namespace oxlen {

std::unique_ptr<DownloadButtonModel> makeCatalogDownloadButton(const CatalogDetailServices& services, MediaItemPtr item,
                                                               QObject* parent) {
    // Without one of these services, or without an item, there is no button, so callers must
    // expect null.
    if (!services.downloads || !services.dialogs || !services.timers || !item) return nullptr;
    return std::make_unique<DownloadButtonModel>(
        services.state, DownloadActionParts{*services.downloads, *services.dialogs, services.toasts, services.texts},
        *services.timers, std::move(item), parent);
}

CatalogMovieScreenModel::CatalogMovieScreenModel(CatalogDetailServices services, MediaItemPtr item, QObject* parent)
    : QObject(parent), services_(services), item_(std::move(item)) {
    watch_ = readWatch();
    download_ = makeCatalogDownloadButton(services_, item_);
    // AppState::changed may concern something else, so the snapshot is read again and compared,
    // and changed() is raised only when position or list membership differs.
    connect(&services_.state, &AppState::changed, this, [this] {
        guarded([&] {
            const Watch now = readWatch();
            if (now == watch_) return;
            watch_ = now;
            Q_EMIT changed();
        });
    });
    guarded([&] {
        thenOn(attempt([&] { return services_.library.loadXtreamDetails(item_); }), this,
               [this](QFuture<std::optional<XtreamDetails>> done) {
                   // result() rethrows a failed load, which is why it is read inside the try.
                   try {
                       details_ = done.result();
                   } catch (...) {
                       // The header and the details block show what the item itself has.
                       details_.reset();
                       drop(done, logUi(), "loading the details");
                   }
                   // Reached after success and failure alike, so the loading state ends in both
                   // cases.
                   detailsLoading_ = false;
                   Q_EMIT changed();
               });
    });
}

CatalogMovieScreenModel::Watch CatalogMovieScreenModel::readWatch() const {
    Watch watch;
    // A live item gets no position, so it never offers to continue.
    if (item_->kind() != MediaKind::live) watch.position = services_.library.resumePosition(*item_);
    watch.inWatchlist = services_.library.isInWatchlist(*item_);
    return watch;
}

QString CatalogMovieScreenModel::title() const {
    return displayName(services_.texts.localizations(), item_->name());
}

QString CatalogMovieScreenModel::meta() const {
    return movieHeaderMeta(services_.texts, *item_, details_);
}

QVariantList CatalogMovieScreenModel::credits() const {
    return catalogCredits(services_.texts, details_);
}

QString CatalogMovieScreenModel::playLabel() const {
    if (!hasPosition()) return services_.texts.actionWatch();
    // The position is divided by 1000 before it is formatted: 754000 is passed on as 754.
    return services_.texts.continueAt(formatDurationShort(watch_.position / 1000));
}

QString CatalogMovieScreenModel::listLabel() const {
    return watch_.inWatchlist ? services_.texts.myListIn() : services_.texts.listAdd();
}

// Defined where DownloadButtonModel is a complete type, which deleting one through a unique_ptr
// needs.
CatalogMovieScreenModel::~CatalogMovieScreenModel() = default;

bool CatalogMovieScreenModel::canDownload() const {
    return DownloadsFacade::canDownload(*item_);
}

// With a stored position playback resumes; without one the start is left to the preference mode.
void CatalogMovieScreenModel::play() {
    open(hasPosition(), false);
}

void CatalogMovieScreenModel::startOver() {
    open(false, true);
}

void CatalogMovieScreenModel::open(bool resume, bool restart) {
    guarded([&] {
        if (!item_->isPlayable()) return;
        PlayItemOptions options;
        // restart is tested first and would win if both flags were set.
        options.startMode = restart  ? PlayerStartMode::restart
                            : resume ? PlayerStartMode::resume
                                     : PlayerStartMode::preference;
        thenOn(attempt([&] { return services_.player.playItem(item_, options, this); }), this,
               [this](QFuture<void> done) {
                   try {
                       // Used to rethrow a stored exception, since a void future has no result to
                       // read. Abandoned ends quietly, while other failures are logged and shown
                       // as a toast.
                       done.waitForFinished();
                   } catch (const Abandoned&) {
                   } catch (...) {
                       drop(done, logPlayback(), "opening the player");
                       services_.toasts.present(services_.texts.operationFailed(), Toast::Type::Error);
                   }
               });
    });
}

void CatalogMovieScreenModel::toggleList() {
    // watch_ isn't touched here; the label follows once AppState::changed leads to a new snapshot.
    guarded([&] { services_.lists.toggleListFlow(item_); });
}

}  // namespace oxlen

#include "moc_catalog_movie_screen_model.cpp"
