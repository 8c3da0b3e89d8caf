/*
 * Gathers what the home tab shows from the library, the app state and the texts, and passes plays
 * and list toggles on. refresh is the centre: it runs once at construction, on each state or
 * language change and when the player returns. It first updates the shelf models from their source
 * lists, then builds a complete Shown from their counts, the hero and the catalog error, and
 * signals only if that differs from the last one. The shelves must be filled before Shown is
 * built, since its flags and gaps read them.
 */
#include "features/home/home_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/library_facade.h"
#include "core/services/catalog/home_candidates.h"
#include "core/services/catalog/home_cards.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QPointer>

#include <algorithm>

namespace oxlen {

namespace {

SharedMediaList shared(MediaList items) {
    return std::make_shared<const MediaList>(std::move(items));
}

}  // namespace

HomeModel::HomeModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      flows_(parts_.flows),
      continue_(parts_.library, parts_.texts),
      picks_(parts_.texts),
      channels_(parts_.texts, HomeShelfModel::Cards::channels),
      series_(parts_.texts, HomeShelfModel::Cards::series),
      removal_(ContinueRemoval::Parts{parts_.library, parts_.session, parts_.toasts, parts_.texts}) {
    // Without source operations retry_ stays null, and so does the catalogRetry property.
    if (parts_.sources) retry_ = std::make_unique<CatalogRetry>(parts_.state, *parts_.sources);
    connect(&parts_.state, &AppState::changed, this, [this] { guarded([this] { refresh(); }); });
    connect(&parts_.texts, &AppTexts::languageChanged, this, [this] {
        guarded([this] {
            // refresh leaves the two shelves alone while their lists are the same, so their texts
            // are told separately.
            channels_.textsChanged();
            series_.textsChanged();
            refresh();
        });
    });
    refresh();
}

HomeModel::~HomeModel() = default;

QVariant HomeModel::heroItem() const {
    return hero_ ? QVariant::fromValue(hero_) : QVariant();
}

void HomeModel::refresh() {
    LibraryFacade& library = parts_.library;
    const AppLocalizations& l10n = parts_.texts.localizations();

    const SharedMediaList movies = library.visibleOfKind(MediaKind::movie);
    // Compares the pointers, not the contents: the library handing out the same list object skips
    // the pass over the movies.
    if (movies != movieSource_) {
        movieSource_ = movies;
        candidates_ = movies ? homeCandidatesOf(*movies) : MediaList();
        hero_ = candidates_.empty() ? nullptr : candidates_.front();
        // The first candidate is the hero, the picks are the up to kPicks after it. With 20
        // candidates the picks are indexes 1 to 12, with 5 they are 1 to 4. With none, both bounds
        // stay at begin and the picks are empty.
        const auto from = candidates_.begin() + std::min<qsizetype>(1, candidates_.size());
        const auto to = from + std::min<qsizetype>(kPicks, candidates_.end() - from);
        picks_.setItems(shared(MediaList(from, to)));
    }
    const SharedMediaList seriesList = library.visibleOfKind(MediaKind::series);
    if (seriesList != seriesSource_) {
        seriesSource_ = seriesList;
        series_.setItems(shared(seriesList ? homeSeriesShelfOf(*seriesList) : MediaList()));
    }
    // The recent ids change with the watch state, the items they name with the catalog.
    const SharedMediaList& live = library.live();
    // Either change alone can alter the shelf, so both are remembered.
    if (live != liveSource_ || parts_.state.watchStateVersion() != recentVersion_) {
        liveSource_ = live;
        recentVersion_ = parts_.state.watchStateVersion();
        MediaList recent = homeRecentChannelsOf(library.recent());
        // The shelf model compares pointers and a freshly shared list is a new one each time.
        // Comparing the contents here keeps an unchanged row from resetting.
        if (!channels_.items() || *channels_.items() != recent) channels_.setItems(shared(std::move(recent)));
    }
    const SharedMediaList entries = library.continueWatching();
    MediaList first;
    if (entries)
        first.assign(entries->begin(), entries->begin() + std::min<qsizetype>(kContinueCards, entries->size()));
    const AppSession& session = parts_.session;
    // The source key joins profile and generation, such as "a:3". A change of either makes the
    // shelf forget the durations it had asked for.
    continue_.setItems(std::move(first),
                       session.profileId() + QLatin1Char(':') + QString::number(session.profileGeneration()));

    Shown next;
    // A list not there yet counts as empty.
    const auto none = [](const SharedMediaList& list) { return !list || list->empty(); };
    const bool catalogEmpty = none(library.live()) && none(library.movies()) && none(library.series()) &&
                              none(library.visibleOfKind(MediaKind::episode));
    const std::optional<CatalogLoadError>& error = parts_.state.catalogError();
    if (error) next.errorText = catalogErrorMessage(*error, l10n);
    if (catalogEmpty) {
        // Loading goes before the error, so a reload after a failure shows as loading.
        next.body = parts_.state.isLoading() ? Body::Loading : error ? Body::Error : Body::Empty;
    } else {
        next.body = Body::Shelves;
        // With shelves to show, an error becomes a banner above them instead of replacing them,
        // and is held back while loading.
        next.errorBanner = error.has_value() && !parts_.state.isLoading();
        next.showContinue = continue_.count() > 0;
        next.showHero = hero_ != nullptr;
        next.showPicks = picks_.count() > 0;
        next.showChannels = channels_.count() > 0;
        next.showSeries = series_.count() > 0;
        next.channelsGap = next.showPicks ? 30 : 0;
        // The gap depends on the nearest shelf shown above. Picks and channels give 30 and 28;
        // picks without channels give 30 for the series; with neither it is 0.
        next.seriesGap = next.showChannels ? 28 : next.showPicks ? 30 : 0;
        next.channelsDivider = next.showContinue || next.showHero || next.showPicks;
    }
    if (hero_) {
        next.heroId = hero_->id();
        next.heroTitle = desktopCleanTitle(displayName(l10n, hero_->name()));
        next.heroMeta = oxlen::heroMeta(*hero_);
        next.heroImage = hero_->imageUrl();
        // The size and spacing follow from the cleaned title, so it has to be set first.
        const HeroTitleStyle style = heroTitleStyle(next.heroTitle);
        next.heroTitleSize = style.size;
        next.heroLetterSpacing = style.letterSpacing;
        next.heroInList = library.isInWatchlist(*hero_);
        next.heroWatchable = !hero_->url().isEmpty();
    }
    // Most fields are bound to the one shownChanged signal, so an equal state must stay silent or
    // the bindings would all be read again.
    if (next == shown_) return;
    shown_ = std::move(next);
    Q_EMIT shownChanged();
}

int HomeModel::columns(const QString& shelf, double width) const {
    if (shelf == QLatin1String("continue")) return kContinueShelf.of(width);
    if (shelf == QLatin1String("picks")) return kPicksShelf.of(width);
    if (shelf == QLatin1String("channels")) return kRecentChannelsShelf.of(width);
    if (shelf == QLatin1String("series")) return kSeriesShelf.of(width);
    // An unknown shelf name gets a single column.
    return 1;
}

void HomeModel::play(const QVariant& item, bool resume) {
    // A variant that holds no MediaItemPtr converts to null, which playItem ignores.
    guarded(
        [&] { playItem(item.value<MediaItemPtr>(), resume ? PlayerStartMode::resume : PlayerStartMode::preference); });
}

void HomeModel::playHero() {
    guarded([&] {
        if (hero_ && !hero_->url().isEmpty()) playItem(hero_, PlayerStartMode::preference);
    });
}

void HomeModel::playItem(const MediaItemPtr& item, PlayerStartMode mode) {
    if (!item || !parts_.play) return;
    // The callback is kept by the player and may run after this model is gone, so it holds a
    // guarded pointer instead of this.
    QPointer<HomeModel> self(this);
    // The continue shelf shows the new position once the player has closed.
    QFuture<void> played = attempt([&] {
        return parts_.play(item, mode, [self] {
            if (self) guarded([&] { self->refresh(); });
        });
    });
    drop(played, this, logUi(), "playing from the home");
}

void HomeModel::toggleHeroList() {
    guarded([&] {
        const MediaItemPtr item = hero_;
        if (!item) return;
        // Once the picker is open the choice is made there; toggling here as well would change My
        // list unasked.
        if (flows_ && flows_->openListPickerIfNeeded(item)) return;
        lastToggle_ =
            thenOn(attempt([&] { return parts_.library.toggleWatchlist(*item); }), this,
                   [this](QFuture<WatchlistToggle> done) {
                       bool applied = false;
                       try {
                           // result() rethrows the error of a failed request, so a failure and
                           // notApplied both end in the same toast.
                           applied = done.result() != WatchlistToggle::notApplied;
                       } catch (...) {
                       }
                       if (!applied)
                           parts_.toasts.present(parts_.texts.localizations().operationFailed(), Toast::Type::Error);
                   });
    });
}

}  // namespace oxlen
