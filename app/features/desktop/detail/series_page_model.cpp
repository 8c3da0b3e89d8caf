/*
 * Feeds the series page from two independent requests, one for the episodes and one for the
 * details, and from the library's current state. Finished requests, state signals and a language
 * change lead to rebuild(), which works out the page anew, hands the rows to their own model and
 * replaces shown_ only when something differs. The user's actions either change the input of
 * rebuild(), such as the season, or go through launch() to the player. Continuations use the page
 * as their context.
 */
#include "features/desktop/detail/series_page_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/catalog/episode_row_texts.h"
#include "core/services/library/episode_navigation.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QVariantMap>

#include <stdexcept>

namespace oxlen {

SeriesPageModel::SeriesPageModel(DetailPageParts parts, MediaItemPtr item, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), item_(std::move(item)) {
    if (!item_) throw std::invalid_argument("a series page needs its series");
    // The model is a member as well as a child. Members are destroyed before the QObject base
    // deletes its children, so it has left the child list by then and is not deleted twice.
    rows_.setParent(this);
    loadEpisodes();

    QFuture<std::optional<XtreamDetails>> details = parts_.library.loadXtreamDetails(item_);
    detailsPending_ = !details.isFinished();
    auto take = [this](const QFuture<std::optional<XtreamDetails>>& done) {
        // Cleared before the result is read, so a failed request ends the loading state too.
        detailsPending_ = false;
        try {
            if (done.resultCount() > 0) details_ = done.result();
        } catch (...) {
            // A failed request leaves the details empty.
        }
    };
    // Details that are already there are taken at once, so the rebuild at the end of the
    // constructor shows them without a loading phase first.
    if (!detailsPending_)
        take(details);
    else
        thenOn(details, this, [this, take](QFuture<std::optional<XtreamDetails>> done) {
            take(done);
            guarded([this] { rebuild(); });
        });

    auto again = [this] { guarded([this] { rebuild(); }); };
    connect(&parts_.state, &AppState::catalogChanged, this, again);
    connect(&parts_.state, &AppState::watchStateChanged, this, again);
    connect(&parts_.state, &AppState::listsChanged, this, again);
    connect(&parts_.state, &AppState::sourceChanged, this, again);
    connect(&parts_.texts, &AppTexts::languageChanged, this, again);
    rebuild();
}

SeriesPageModel::~SeriesPageModel() = default;

QVariant SeriesPageModel::itemValue() const {
    return QVariant::fromValue(item_);
}

// Starts a request and makes earlier ones stale. It only sets the state to pending; the caller has
// to rebuild to show it. The profile and generation are noted before the request, so launch() can
// later name the source these episodes were asked from.
void SeriesPageModel::loadEpisodes() {
    const quint64 ticket = ++episodesTicket_;
    loadedProfileId_ = parts_.session.profile() ? std::optional<QString>(parts_.session.profile()->id) : std::nullopt;
    loadedGeneration_ = parts_.session.profileGeneration();
    episodesPending_ = true;
    episodesFailed_ = false;
    QFuture<MediaList> request = attempt([&] { return parts_.library.loadSeriesEpisodes(item_); });
    thenOn(request, this, [this, ticket](QFuture<MediaList> done) {
        // If "Try again" comes while request 1 is running, the ticket becomes 2 and the late
        // answer of 1 is dropped, whether it succeeded or failed.
        if (ticket != episodesTicket_) return;
        episodesPending_ = false;
        try {
            done.waitForFinished();
            // Each answer gets a new list object, which is how rebuild() notices that the seasons
            // must be grouped again. An answer without a result counts as an empty list.
            episodes_ = std::make_shared<const MediaList>(done.resultCount() > 0 ? done.result() : MediaList{});
        } catch (...) {
            qCWarning(logLibrary).noquote()
                << "loading a series' episodes failed:" << describeExceptionForLog(std::current_exception());
            episodesFailed_ = true;
        }
        guarded([this] { rebuild(); });
    });
}

void SeriesPageModel::retry() {
    guarded([this] {
        // The order matters: loadEpisodes() sets the pending flag that the rebuild then shows as
        // Loading.
        loadEpisodes();
        rebuild();
    });
}

void SeriesPageModel::selectSeason(int season) {
    guarded([&] {
        if (season_ == season) return;
        season_ = season;
        rebuild();
    });
}

// Works out the whole page into a local Shown and compares it at the end, so it can be called
// after any notification. It also settles season_, which is both the user's choice and a result of
// this method.
void SeriesPageModel::rebuild() {
    const AppLocalizations& l10n = parts_.texts.localizations();
    LibraryFacade& library = parts_.library;
    Shown s;
    s.header = detailHeaderValues(l10n, *item_);
    s.loading = detailsPending_;
    s.description = itemOrDetails(item_->description(), details_, &XtreamDetails::plot);
    const QString genre = itemOrDetails(item_->genre(), details_, &XtreamDetails::genre);
    s.eyebrow = detailEyebrow(l10n, l10n.kindSeries(), genre);
    s.credits = detailCredits(l10n, details_);
    s.inList = library.isInWatchlist(*item_);

    // While loading or after a failure the list is empty.
    static const auto kNone = std::make_shared<const MediaList>();
    const std::shared_ptr<const MediaList> episodes =
        (episodesPending_ || episodesFailed_ || !episodes_) ? kNone : episodes_;
    // Lists are compared by address. The shared empty list keeps its address, so repeated
    // notifications while loading don't group again, and groupedFor_ keeps its list alive so that
    // a new one can't take over the same address.
    if (groupedFor_ != episodes || !groups_) {
        groups_ = std::make_unique<EpisodeGroups>(*episodes);
        groupedFor_ = episodes;
    }
    const std::map<int, MediaList>& seasons = groups_->seasons();
    s.episodes = episodesPending_  ? Episodes::Loading
                 : episodesFailed_ ? Episodes::Failed
                 : seasons.empty() ? Episodes::Empty
                                   : Episodes::Ready;

    const QHash<QString, qint64> positions = library.resumePositions();
    // The ids keep the order of the recent list.
    QStringList recentIds;
    for (const MediaItemPtr& recent : library.recent())
        if (recent) recentIds << recent->id();
    const IsWatched isWatched = [&library](const MediaItem& e) { return library.isWatched(e); };
    const SeriesResumeTargetPtr target = targetCache_.resolve(episodes, isWatched, recentIds, positions);

    // The user's season is kept while it exists. Without episodes this is skipped, so a choice
    // survives a reload.
    if (!seasons.empty() && (!season_ || !seasons.count(*season_)))
        season_ =
            target && target->episode ? EpisodeNavigation::parseSeasonNumber(*target->episode) : seasons.begin()->first;
    // The target's season number may have no group of its own. With seasons 1 and 3 and a target
    // that parses as 2, season 1 is shown.
    if (!seasons.count(season_.value_or(0)) && !seasons.empty()) season_ = seasons.begin()->first;

    // The label and the resume flag are stored with the episode they belong to, so playTarget()
    // starts what the button announces.
    if (target && target->episode) {
        s.target = target->episode;
        s.targetResumed = target->resume;
        const int seasonNumber = EpisodeNavigation::parseSeasonNumber(*target->episode);
        const int number = groups_->numberOf(*target->episode);
        s.ctaLabel = target->resume ? l10n.seriesResumeEpisode(seasonNumber, number)
                                    : l10n.seriesPlayEpisode(seasonNumber, number);
    }

    if (!item_->year().isEmpty()) s.meta << item_->year();
    if (!seasons.empty()) s.meta << l10n.seriesSeasonCount(qint64(seasons.size()));
    // The map is sorted by season number, which gives the chips their ascending order.
    for (const auto& [number, list] : seasons) {
        Q_UNUSED(list)
        s.seasons << QVariantMap{
            {"number", number}, {"label", l10n.seriesSeasonChip(number)}, {"selected", season_ == number}};
    }

    std::vector<SeasonEpisodeRow> rows;
    const auto shownSeason = season_ ? seasons.find(*season_) : seasons.end();
    if (shownSeason != seasons.end()) {
        const MediaList& list = shownSeason->second;
        int watchedCount = 0;
        rows.reserve(list.size());
        for (const MediaItemPtr& episode : list) {
            SeasonEpisodeRow row;
            row.episode = episode;
            row.number = groups_->numberOf(*episode);
            row.title = displayName(l10n, episode->name());
            row.description = episode->description();
            // Only a target in progress is marked. An episode that is merely next to play gets the
            // main button but no mark in its row.
            row.resumeTarget = target && target->resume && target->episode && target->episode->id() == episode->id();
            row.canDownload = DownloadsFacade::canDownload(*episode);
            // An episode without a stored position passes 0.
            const EpisodeRowTexts texts =
                episodeRowTexts(l10n, {row.number, row.title, episode->duration(), isWatched(*episode),
                                       positions.value(episode->id(), 0), row.resumeTarget});
            // The watched state comes from the texts rather than from isWatched() directly, and
            // the count below uses the same value, so the season's progress line agrees with its
            // rows.
            row.watched = texts.watched;
            row.progress = texts.progress;
            row.sideText = texts.sideText;
            row.accessibleLabel = texts.accessibleLabel;
            if (row.watched) ++watchedCount;
            rows.push_back(std::move(row));
        }
        // The total comes first: 4 watched of 10 episodes passes 10, then 4.
        s.progressText = l10n.seriesSeasonProgress(qint64(list.size()), watchedCount);
    }
    // The rows are replaced before changed() is emitted, so its listeners already find the new
    // season's rows. The model sends its own signals, so a change in the rows alone needs no
    // changed().
    rows_.setRows(std::move(rows));

    if (s == shown_) return;
    shown_ = std::move(s);
    Q_EMIT changed();
}

void SeriesPageModel::playTarget() {
    guarded([this] {
        if (!shown_.target) return;
        launch(shown_.target, shown_.targetResumed ? PlayerStartMode::resume : PlayerStartMode::preference);
    });
}

void SeriesPageModel::openEpisode(int row) {
    guarded([&] {
        const std::vector<SeasonEpisodeRow>& rows = rows_.rows();
        // The row comes from QML and may be out of range, in which case nothing starts.
        if (row < 0 || row >= int(rows.size())) return;
        launch(rows[std::size_t(row)].episode, PlayerStartMode::preference);
    });
}

void SeriesPageModel::launch(const MediaItemPtr& episode, PlayerStartMode mode) {
    PlayItemOptions options;
    options.startMode = mode;
    // The whole list for next and previous, and nothing once the source or its generation changed
    // since the episodes were asked for.
    options.launch.preloadedEpisodeList = episodes_ ? *episodes_ : MediaList{};
    options.launch.expectedProfileId = loadedProfileId_;
    options.launch.expectedProfileGeneration = loadedGeneration_;
    // An exception thrown by the call itself takes the same way as a failed launch: the log and
    // the toast below.
    QFuture<void> launched = attempt([&] { return parts_.play(episode, std::move(options), this); });
    thenOn(launched, this, [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            qCWarning(logUi).noquote() << "playing an episode failed:"
                                       << describeExceptionForLog(std::current_exception());
            parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
        }
    });
}

void SeriesPageModel::toggleList() {
    guarded([&] {
        // When the picker opens, it takes over the choice and nothing is toggled here.
        if (parts_.lists && parts_.lists->openListPickerIfNeeded(item_)) return;
        QFuture<WatchlistToggle> toggled = attempt([&] { return parts_.library.toggleWatchlist(*item_); });
        thenOn(toggled, this, [this](QFuture<WatchlistToggle> done) {
            try {
                done.waitForFinished();
                // A reset of the watch state ran instead: nothing changed.
                if (done.resultCount() > 0 && done.result() != WatchlistToggle::notApplied) {
                    // A toggle that was applied rebuilds the page and returns. A failure, an empty
                    // result and notApplied all go on to the error toast.
                    guarded([this] { rebuild(); });
                    return;
                }
            } catch (...) {
            }
            parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
        });
    });
}

// Makes a button on first request and returns the same one for that id afterwards. The result is
// null when the id is not among the loaded episodes.
DownloadButtonModel* SeriesPageModel::downloadButton(const QString& episodeId) {
    DownloadButtonModel* out = nullptr;
    guarded([&] {
        auto found = downloadButtons_.find(episodeId);
        if (found != downloadButtons_.end()) {
            out = found->second.get();
            return;
        }
        // The search covers the whole series, not just the season shown. Should an id occur twice,
        // the last episode wins.
        MediaItemPtr episode;
        if (episodes_)
            for (const MediaItemPtr& e : *episodes_)
                if (e && e->id() == episodeId) episode = e;
        if (!episode) return;
        // The page as parent matters: QML may take ownership of a parentless object returned from
        // an invokable and delete it, although the map owns it.
        auto made = std::make_unique<DownloadButtonModel>(
            parts_.state, DownloadActionParts{parts_.downloads, parts_.dialogs, parts_.toasts, parts_.texts},
            parts_.timers, episode, this);
        out = made.get();
        downloadButtons_.emplace(episodeId, std::move(made));
    });
    return out;
}

}  // namespace oxlen

#include "moc_series_page_model.cpp"
