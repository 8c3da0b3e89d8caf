/*
 * Drives a series' episode screen: it loads the episodes and the details independently, groups the
 * episodes by season and exposes the selected season as a list model. Finished loads and AppState
 * changes lead to update(), which derives the groups, resume target, season and rows from the
 * current state. The row model stores just the episodes and asks the library and the screen for
 * the rest whenever a view reads a role. Playback gets the whole loaded list together with the
 * profile it was loaded under.
 */
#include "features/catalog/catalog_episodes_screen_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/library/episode_navigation.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"
#include "features/catalog/desktop_play.h"
#include "features/desktop/detail/download_button_model.h"
#include "features/lists/list_flows.h"
#include "features/player/player_pages.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QVariantMap>

#include <algorithm>

namespace oxlen {

// Just keeps the reference: the screen creates this model while it is itself under construction,
// so nothing may be called on it here.
CatalogEpisodeRows::CatalogEpisodeRows(const CatalogEpisodesScreenModel& screen) : screen_(screen) {}

void CatalogEpisodeRows::set(MediaList rows) {
    // A reset makes views rebuild their rows, and update() runs on each AppState change, so an
    // equal list must not cause one.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Watched state and progress are computed in data(), so announcing the whole range is enough to
// have them read again. An empty list has no last row to name.
void CatalogEpisodeRows::refresh() {
    if (rows_.empty()) return;
    Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

int CatalogEpisodeRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CatalogEpisodeRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const MediaItem& episode = *rows_[std::size_t(index.row())];
    LibraryFacade& library = screen_.library();
    // Lambdas, so that the library is asked only for the roles that need the answer.
    const auto position = [&] { return library.resumePosition(episode); };
    const auto watched = [&] { return library.isWatched(episode); };
    const qint64 seconds = parseDurationSeconds(episode.duration());
    switch (role) {
        case IdRole: return episode.id();
        case TitleRole: return displayName(screen_.texts().localizations(), episode.name());
        case NumberRole: return screen_.numberOf(episode);
        case ImageRole: return episode.imageUrl();
        // Below one second the duration is unusable as a number, so the item's own text is shown
        // instead.
        case DurationTextRole: return seconds < 1 ? episode.duration().trimmed() : formatDurationShort(seconds);
        case ResumeTargetRole: return screen_.isResumeTarget(episode);
        case WatchedRole: return watched();
        case InProgressRole: return !watched() && position() > 0;
        case ProgressRole:
            // -1 stands for a progress that cannot be computed, as distinct from 0 for an episode
            // not yet started.
            if (seconds < 1) return -1.0;
            // The position is in milliseconds and the duration in seconds: 900000 ms of 3600 s
            // gives 0.25. The clamp covers a saved position beyond the stated duration.
            return std::clamp(double(position()) / 1000.0 / double(seconds), 0.0, 1.0);
        case PositionTextRole: return formatDurationShort(position() / 1000);
        case CanDownloadRole: return DownloadsFacade::canDownload(episode);
        default: return {};
    }
}

QHash<int, QByteArray> CatalogEpisodeRows::roleNames() const {
    return {{IdRole, "episodeId"},
            {TitleRole, "title"},
            {NumberRole, "number"},
            {ImageRole, "imageUrl"},
            {DurationTextRole, "durationText"},
            {ResumeTargetRole, "resumeTarget"},
            {WatchedRole, "watched"},
            {InProgressRole, "inProgress"},
            {ProgressRole, "progress"},
            {PositionTextRole, "positionText"},
            {CanDownloadRole, "canDownload"}};
}

CatalogEpisodesScreenModel::CatalogEpisodesScreenModel(CatalogDetailServices services, MediaItemPtr series,
                                                       QObject* parent)
    : QObject(parent), services_(services), series_(std::move(series)), rows_(*this) {
    inWatchlist_ = services_.library.isInWatchlist(*series_);
    connect(&services_.state, &AppState::changed, this, [this] { guarded([&] { update(); }); });
    connect(&services_.state, &AppState::watchStateChanged, this, [this] { rows_.refresh(); });
    guarded([&] { loadEpisodes(); });
    guarded([&] {
        thenOn(attempt([&] { return services_.library.loadXtreamDetails(series_); }), this,
               [this](QFuture<std::optional<XtreamDetails>> done) {
                   try {
                       details_ = done.result();
                   } catch (...) {
                       // Failed details do not fail the screen: the texts then rest on the series
                       // item alone, and detailsLoading_ is cleared either way.
                       details_.reset();
                       drop(done, logUi(), "loading the details");
                   }
                   detailsLoading_ = false;
                   Q_EMIT changed();
               });
    });
}

CatalogEpisodesScreenModel::~CatalogEpisodesScreenModel() = default;

// Starts a fresh load and notes the profile it belongs to, which openEpisodeItem() later hands to
// the player. The old list is dropped at once, so the closing update() empties the rows while
// loading runs.
void CatalogEpisodesScreenModel::loadEpisodes() {
    const AppSession& session = services_.session;
    loadedProfileId_ = session.profile() ? std::optional<QString>(session.profile()->id) : std::nullopt;
    loadedGeneration_ = session.profileGeneration();
    loading_ = true;
    failed_ = false;
    episodes_.reset();
    // Each load takes a new number, and a result with an older one is ignored: if load 1 ends
    // after a retry has started load 2, it must not overwrite the newer state.
    const int serial = ++loadSerial_;
    thenOn(attempt([&] { return services_.library.loadSeriesEpisodes(series_); }), this,
           [this, serial](QFuture<MediaList> done) {
               if (serial != loadSerial_) return;
               loading_ = false;
               try {
                   episodes_ = std::make_shared<const MediaList>(done.result());
               } catch (...) {
                   failed_ = true;
                   drop(done, logUi(), "loading the episodes");
               }
               update();
               // Needed besides update(), which does not compare loading_ or failed_ and so may
               // stay silent although body() has changed.
               Q_EMIT changed();
           });
    update();
}

void CatalogEpisodesScreenModel::update() {
    // One shared empty list, because the check below compares pointers; a new one per call would
    // force regrouping each time.
    static const auto empty = std::make_shared<const MediaList>();
    const std::shared_ptr<const MediaList> list = episodes_ ? episodes_ : empty;
    if (!groups_ || groupedSource_ != list) {
        groupedSource_ = list;
        groups_ = std::make_unique<EpisodeGroups>(*list);
    }
    LibraryFacade& library = services_.library;
    const SeriesResumeTargetPtr target = resumeCache_.resolve(
        list, [&library](const MediaItem& e) { return library.isWatched(e); }, recentItemIds(library),
        library.resumePositions());
    const bool inList = library.isInWatchlist(*series_);
    const auto& seasons = groups_->seasons();
    std::optional<int> season = season_;
    bool reveal = false;
    // The selection is kept as long as its season exists. With no seasons, as during a reload, it
    // is left alone, so a retry returns to the season chosen before.
    if (!seasons.empty() && (!season || !seasons.count(*season))) {
        season = target ? EpisodeNavigation::parseSeasonNumber(*target->episode) : seasons.begin()->first;
        // The number parsed from the target need not be a key of the groups, and at() below
        // requires one.
        if (!seasons.count(*season)) season = seasons.begin()->first;
        reveal = true;
    }
    MediaList shown;
    if (season && seasons.count(*season)) shown = seasons.at(*season);
    // An automatic season choice always counts as a change. Changed rows are left out because the
    // row model announces those itself.
    const bool same = target == target_ && season == season_ && inList == inWatchlist_ && !reveal;
    target_ = target;
    season_ = season;
    inWatchlist_ = inList;
    if (reveal) ++revealSerial_;
    // Set after the fields above: a reset can make views read data() at once, which calls back
    // into isResumeTarget() on this screen.
    rows_.set(std::move(shown));
    if (!same) Q_EMIT changed();
}

QString CatalogEpisodesScreenModel::title() const {
    return displayName(services_.texts.localizations(), series_->name());
}

QString CatalogEpisodesScreenModel::meta() const {
    const std::size_t count = groups_ ? groups_->seasons().size() : 0;
    // No seasons counts as unknown, so the header shows no zero while loading.
    return seriesHeaderMeta(services_.texts, *series_, details_,
                            count > 0 ? std::optional<int>(int(count)) : std::nullopt);
}

// The order matters: episodes_ is also null during a load and after a failure, so testing for an
// empty list first would hide both.
CatalogEpisodesScreenModel::Body CatalogEpisodesScreenModel::body() const {
    if (loading_) return Body::Loading;
    if (failed_) return Body::Failed;
    if (!episodes_ || episodes_->empty()) return Body::Empty;
    return Body::Episodes;
}

QString CatalogEpisodesScreenModel::playLabel() const {
    if (!target_ || !groups_) return {};
    const QString code = catalogEpisodeCode(services_.texts, *target_->episode, *groups_);
    if (target_->resume) return services_.texts.continueEpisodeAt(code, formatDurationShort(target_->position / 1000));
    return services_.texts.watchEpisode(code);
}

QVariantList CatalogEpisodesScreenModel::seasons() const {
    QVariantList out;
    if (!groups_) return out;
    for (const auto& [season, episodes] : groups_->seasons())
        out << QVariantMap{{QStringLiteral("season"), season},
                           {QStringLiteral("label"), services_.texts.seasonChip(QString::number(season))},
                           {QStringLiteral("selected"), season_ == season}};
    return out;
}

// Position within seasons(), which walks the same groups in the same order: with chips 1, 2, 4 and
// season 4 selected, the result is 2.
int CatalogEpisodesScreenModel::selectedIndex() const {
    if (!groups_ || !season_) return -1;
    int at = 0;
    for (const auto& [season, episodes] : groups_->seasons()) {
        if (season == *season_) return at;
        ++at;
    }
    return -1;
}

QString CatalogEpisodesScreenModel::listLabel() const {
    return inWatchlist_ ? services_.texts.myListIn() : services_.texts.listAdd();
}

QVariantList CatalogEpisodesScreenModel::credits() const {
    return catalogCredits(services_.texts, details_);
}

int CatalogEpisodesScreenModel::numberOf(const MediaItem& episode) const {
    return groups_ ? groups_->numberOf(episode) : 1;
}

// A target that would start from the beginning is not marked, though playSeries() still plays it.
bool CatalogEpisodesScreenModel::isResumeTarget(const MediaItem& episode) const {
    return target_ && target_->resume && target_->episode->id() == episode.id();
}

void CatalogEpisodesScreenModel::playSeries() {
    guarded([&] {
        if (target_) openEpisodeItem(target_->episode, target_->resume);
    });
}

// Sets the rows directly, since a new season affects neither grouping nor resume target.
// revealSerial_ stays as it is; it counts automatic choices only.
void CatalogEpisodesScreenModel::selectSeason(int season) {
    guarded([&] {
        if (!groups_ || !groups_->seasons().count(season) || season_ == season) return;
        season_ = season;
        rows_.set(groups_->seasons().at(season));
        Q_EMIT changed();
    });
}

// The row refers to the season shown, not the full list. The start mode is the preference one even
// when the row is the resume target.
void CatalogEpisodesScreenModel::openEpisode(int row) {
    guarded([&] {
        if (row < 0 || row >= int(rows_.rows().size())) return;
        openEpisodeItem(rows_.rows()[std::size_t(row)], false);
    });
}

void CatalogEpisodesScreenModel::openEpisodeItem(const MediaItemPtr& episode, bool resume) {
    if (!episode || !episodes_) return;
    PlayItemOptions options;
    options.startMode = resume ? PlayerStartMode::resume : PlayerStartMode::preference;
    // Episodes of all seasons go along, not just the one shown. The profile values are those noted
    // when loading began, not the current ones.
    options.launch.preloadedEpisodeList = *episodes_;
    options.launch.expectedProfileId = loadedProfileId_;
    options.launch.expectedProfileGeneration = loadedGeneration_;
    thenOn(attempt([&] { return services_.player.playItem(episode, options, this); }), this,
           [this](QFuture<void> done) {
               try {
                   done.waitForFinished();
               } catch (const Abandoned&) {
               } catch (...) {
                   drop(done, logPlayback(), "opening the player");
                   services_.toasts.present(services_.texts.operationFailed(), Toast::Type::Error);
               }
           });
}

void CatalogEpisodesScreenModel::retry() {
    guarded([&] {
        loadEpisodes();
        Q_EMIT changed();
    });
}

void CatalogEpisodesScreenModel::toggleList() {
    guarded([&] { services_.lists.toggleListFlow(series_); });
}

// Buttons are made on first request and kept by episode id, so repeated calls return the same
// object, which the map owns. A null result is not stored, so a later call tries again.
DownloadButtonModel* CatalogEpisodesScreenModel::downloadButton(const QString& episodeId) {
    DownloadButtonModel* out = nullptr;
    guarded([&] {
        auto found = downloadButtons_.find(episodeId);
        if (found != downloadButtons_.end()) {
            out = found->second.get();
            return;
        }
        MediaItemPtr episode;
        if (episodes_)
            for (const MediaItemPtr& e : *episodes_)
                if (e && e->id() == episodeId) episode = e;
        std::unique_ptr<DownloadButtonModel> made = makeCatalogDownloadButton(services_, episode, this);
        if (!made) return;
        out = made.get();
        downloadButtons_.emplace(episodeId, std::move(made));
    });
    return out;
}

}  // namespace oxlen

#include "moc_catalog_episodes_screen_model.cpp"
