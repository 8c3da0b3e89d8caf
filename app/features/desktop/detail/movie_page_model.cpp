/*
 * Gathers all that a movie's page shows into one Shown value and emits changed() only when a fresh
 * compute() differs from the last. The constructor requests the details once and uses them at once
 * if they are ready; otherwise their arrival leads to rebuild(), as do the catalog, watch state,
 * list, source and language signals. play() and toggleList() do not edit the shown values
 * themselves: play() has rebuild() run once the player closed, and failures of either become
 * toasts.
 */
#include "features/desktop/detail/movie_page_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/catalog/desktop_detail_format.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace oxlen {

namespace {

// The mode arrives as a plain int, so a number that is neither Resume nor Restart falls back to
// the preference.
PlayerStartMode startModeOf(int mode) {
    switch (mode) {
        case PlayerPages::Resume: return PlayerStartMode::resume;
        case PlayerPages::Restart: return PlayerStartMode::restart;
        default: return PlayerStartMode::preference;
    }
}

}  // namespace

MoviePageModel::MoviePageModel(DetailPageParts parts, MediaItemPtr item, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), item_(std::move(item)) {
    // compute() and the actions dereference item_ untested, so a null item must stop here.
    if (!item_) throw std::invalid_argument("a movie page needs its movie");
    download_ = std::make_unique<DownloadButtonModel>(
        parts_.state, DownloadActionParts{parts_.downloads, parts_.dialogs, parts_.toasts, parts_.texts}, parts_.timers,
        item_);
    // Requested once; a source without details answers none at once.
    detailsRequest_ = parts_.library.loadXtreamDetails(item_);
    // An answer that is already there is taken before the first compute() below, so the page does
    // not start in its loading state for nothing.
    detailsPending_ = !detailsRequest_.isFinished();
    if (!detailsPending_) {
        try {
            // A finished future may hold no result, for instance when cancelled, and result() must
            // not be called then.
            if (detailsRequest_.resultCount() > 0) details_ = detailsRequest_.result();
        } catch (...) {
        }
    } else {
        thenOn(detailsRequest_, this, [this](QFuture<std::optional<XtreamDetails>> done) {
            // Cleared whatever the outcome, so that loading ends after a failed request too.
            detailsPending_ = false;
            try {
                if (done.resultCount() > 0) details_ = done.result();
            } catch (...) {
                // A failed request leaves the details empty.
            }
            guarded([this] { rebuild(); });
        });
    }
    auto again = [this] { guarded([this] { rebuild(); }); };
    connect(&parts_.state, &AppState::catalogChanged, this, again);
    connect(&parts_.state, &AppState::watchStateChanged, this, again);
    connect(&parts_.state, &AppState::listsChanged, this, again);
    connect(&parts_.state, &AppState::sourceChanged, this, again);
    connect(&parts_.texts, &AppTexts::languageChanged, this, again);
    shown_ = compute();
}

MoviePageModel::~MoviePageModel() = default;

QVariant MoviePageModel::itemValue() const {
    return QVariant::fromValue(item_);
}

void MoviePageModel::rebuild() {
    Shown next = compute();
    if (next == shown_) return;
    shown_ = std::move(next);
    Q_EMIT changed();
}

const MediaList& MoviePageModel::similarOf() {
    const SharedMediaList& movies = parts_.library.movies();
    // rebuild() follows many signals, so the scan of the movies is repeated only when the
    // library's list differs from the one last scanned.
    if (similarComputed_ && movies == similarSource_) return similar_;
    similarComputed_ = true;
    similarSource_ = movies;
    similar_.clear();
    if (!movies) return similar_;
    const QString group = item_->group();
    const QString id = item_->id();
    for (const MediaItemPtr& other : *movies) {
        // Similar means exactly the same group, in the library's order and without the movie
        // itself; the scan stops at kSimilarSlots.
        if (!other || other->group() != group || other->id() == id) continue;
        similar_.push_back(other);
        if (similar_.size() == kSimilarSlots) break;
    }
    return similar_;
}

MoviePageModel::Shown MoviePageModel::compute() {
    const AppLocalizations& l10n = parts_.texts.localizations();
    const MediaItem& item = *item_;
    Shown s;
    s.header = detailHeaderValues(l10n, item);
    s.loading = detailsPending_;
    s.description = itemOrDetails(item.description(), details_, &XtreamDetails::plot);

    qint64 duration = parseDurationSeconds(item.duration());
    // The item's own duration wins. Below 1 second it counts as unknown, and the details' seconds
    // are tried before their minutes: a runtime of 95 gives 5700.
    if (duration < 1 && details_) {
        if (details_->durationSeconds)
            duration = *details_->durationSeconds;
        else if (details_->runtimeMinutes)
            duration = *details_->runtimeMinutes * 60;
    }
    // With no known length, the item's own text still shows, as it may be a form that could not be
    // parsed.
    const QString durationText = duration < 1 ? item.duration().trimmed() : desktopDurationText(l10n, duration);
    const QString genre = itemOrDetails(item.genre(), details_, &XtreamDetails::genre);

    const qint64 position = parts_.library.resumePositions().value(item.id(), 0);
    s.started = position > 0;
    s.inList = parts_.library.isInWatchlist(item);
    s.playable = item.isPlayable();
    // Positions are in milliseconds, durations in seconds: 1500000 becomes 1500, which of 6000 is
    // a progress of 0.25 with 4500 left.
    const qint64 watched = position / 1000;
    s.hasTrack = duration >= 1;
    if (s.hasTrack) {
        s.progress = std::clamp(static_cast<double>(watched) / static_cast<double>(duration), 0.0, 1.0);
        // A position at or past the listed end still leaves 1 second rather than 0 or a negative
        // time. The bounds are in order because hasTrack guarantees a duration of at least 1.
        const qint64 left = std::clamp<qint64>(duration - watched, 1, duration);
        s.note = l10n.detailWatchedLeft(desktopDurationText(l10n, watched), desktopDurationText(l10n, left));
    } else {
        s.note = l10n.detailWatched(desktopDurationText(l10n, watched));
    }

    auto fact = [&s, &l10n](const QString& label, const QString& value) {
        s.facts << QVariantMap{{"label", label},
                               {"upperLabel", upperForLocale(label, l10n.localeName())},
                               {"value", value},
                               {"accessibleName", label + ", " + value}};
    };
    fact(l10n.detailFactCategory(), displayGroup(l10n, item.group()));
    if (!item.year().isEmpty()) fact(l10n.detailFactYear(), item.year());
    if (!durationText.isEmpty()) fact(l10n.detailFactDuration(), durationText);
    const QString source = parts_.session.profile() ? parts_.session.profile()->name.trimmed() : QString();
    if (!source.isEmpty()) fact(l10n.detailFactSource(), source);

    s.eyebrow = detailEyebrow(l10n, l10n.kindMovie(), genre);
    if (!item.year().isEmpty()) s.meta << item.year();
    if (!durationText.isEmpty()) s.meta << durationText;
    s.credits = detailCredits(l10n, details_);

    // Only the choice of movies is kept between calls; names and list marks are read anew here, so
    // a language or list change reaches the cards.
    for (const MediaItemPtr& other : similarOf()) {
        s.similar << QVariantMap{{"id", other->id()},
                                 {"title", displayName(l10n, other->name())},
                                 {"imageUrl", other->imageUrl()},
                                 {"meta", other->year()},
                                 {"inList", parts_.library.isInWatchlist(*other)},
                                 {"item", QVariant::fromValue(other)}};
    }
    return s;
}

void MoviePageModel::play(int startMode) {
    guarded([&] {
        if (!item_->isPlayable()) return;
        PlayItemOptions options;
        options.startMode = startModeOf(startMode);
        // The player may close after this page is gone; the guarded pointer is null then and the
        // callback does nothing.
        QPointer<MoviePageModel> self(this);
        // The resume state is read again once the player closed.
        options.onReturned = [self] {
            if (self) guarded([&] { self->rebuild(); });
        };
        QFuture<void> launched = attempt([&] { return parts_.play(item_, std::move(options), this); });
        thenOn(launched, this, [this](QFuture<void> done) {
            try {
                // The future is finished by now. The call is there to rethrow its exception, as a
                // void future has no result to fetch.
                done.waitForFinished();
            } catch (...) {
                qCWarning(logUi).noquote()
                    << "playing a movie failed:" << describeExceptionForLog(std::current_exception());
                parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
            }
        });
    });
}

void MoviePageModel::toggleList() {
    guarded([&] {
        // An opened picker takes over the choice. Without list flows, or when no picker is needed,
        // the movie is toggled directly.
        if (parts_.lists && parts_.lists->openListPickerIfNeeded(item_)) return;
        QFuture<WatchlistToggle> toggled = attempt([&] { return parts_.library.toggleWatchlist(*item_); });
        thenOn(toggled, this, [this](QFuture<WatchlistToggle> done) {
            try {
                // Success returns silently. An exception, a missing result and notApplied all fall
                // through to the same toast below.
                done.waitForFinished();
                // A reset of the watch state ran instead: nothing changed.
                if (done.resultCount() > 0 && done.result() != WatchlistToggle::notApplied) return;
            } catch (...) {
            }
            parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
        });
    });
}

}  // namespace oxlen

#include "moc_movie_page_model.cpp"
