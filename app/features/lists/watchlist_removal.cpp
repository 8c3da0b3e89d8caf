/*
 * Runs each removal as a chain of futures: the item's id is reserved, the library is called, and
 * the continuation releases the id before it shows a toast. Both kinds of removal share one set of
 * reserved ids, which the page reads to mark its cards. Undo lives in the toast's callback and
 * goes through its own library call, without reserving the id again. A My list removal goes
 * through a toggle, so presence is checked just before each first toggle and the toggle's answer
 * is checked after it.
 */
#include "features/lists/watchlist_removal.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "features/lists/list_flows.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include <QPointer>

namespace oxlen {

namespace {

// The toggle's answer; a failure or a reset that kept it from running count as none.
std::optional<WatchlistToggle> toggleOutcome(QFuture<WatchlistToggle>& done) {
    try {
        // Waiting rethrows a stored failure into the catch below. A cancelled future finishes
        // without a result, so the count has to be checked before result() is read.
        done.waitForFinished();
        if (done.resultCount() == 0 || done.result() == WatchlistToggle::notApplied) return std::nullopt;
        return done.result();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

WatchlistRemoval::WatchlistRemoval(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

WatchlistRemoval::~WatchlistRemoval() = default;

// True means the caller now holds the id and must call end() on every path. A My list removal that
// is still running also blocks a saved list removal of the same item.
bool WatchlistRemoval::begin(const QString& id) {
    if (removingIds_.contains(id)) return false;
    removingIds_.insert(id);
    Q_EMIT removingChanged();
    return true;
}

void WatchlistRemoval::end(const QString& id) {
    // Signals only when the id was really held, so a repeated call changes nothing.
    if (removingIds_.remove(id)) Q_EMIT removingChanged();
}

std::optional<QString> WatchlistRemoval::activeSourceId() const {
    const auto& profile = parts_.session.profile();
    // No active profile gives none, and two nones compare equal in undoWatchlist.
    return profile ? std::optional<QString>(profile->id) : std::nullopt;
}

void WatchlistRemoval::showFailed() {
    parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
}

QFuture<void> WatchlistRemoval::removeFromWatchlist(const MediaItemPtr& item) {
    // The order matters: a null item returns before its id is read, and a refused begin() leaves
    // the reservation with the removal that holds it.
    if (!item || !begin(item->id())) return doneFuture();
    const QString id = item->id();
    // Taken before the library call, because the user may switch source or language before the
    // toast's Undo is pressed.
    const std::optional<QString> sourceId = activeSourceId();
    const AppLanguage language = parts_.texts.localizations().language();
    // Gone from My list meanwhile (another card, the item menu, the picker): toggling would put it
    // back.
    if (!parts_.library.isInWatchlist(*item)) {
        // No continuation will run on this path, so the id is released here; otherwise the card
        // would stay held.
        end(id);
        return doneFuture();
    }
    return thenOn(attempt([&] { return parts_.library.toggleWatchlist(*item); }), this,
                  [this, item, id, sourceId, language](QFuture<WatchlistToggle> done) -> QFuture<void> {
                      const std::optional<WatchlistToggle> outcome = toggleOutcome(done);
                      if (outcome == WatchlistToggle::added) {
                          // It had left and came back in: take it out again, and say nothing.
                          return thenOn(attempt([&] { return parts_.library.toggleWatchlist(*item); }), this,
                                        [this, id](QFuture<WatchlistToggle> again) {
                                            // The id stays held through the second toggle, so the
                                            // card cannot be pressed between the two.
                                            end(id);
                                            // Only a missing answer is told as a failure; either
                                            // direction of the toggle passes without a toast.
                                            if (!toggleOutcome(again)) showFailed();
                                        });
                      }
                      end(id);
                      // Only "removed" or no answer can reach this point, since "added" returned
                      // above.
                      if (!outcome) {
                          showFailed();
                          return doneFuture();
                      }
                      // The toast can outlive this object, so its callback checks a pointer that
                      // turns null on destruction.
                      QPointer<WatchlistRemoval> self(this);
                      parts_.toasts.present(parts_.texts.myListRemoved(), Toast::Type::Success, Toast::kUndoDuration,
                                            parts_.texts.actionUndo(), [self, item, sourceId, language] {
                                                if (self)
                                                    guarded([&] { self->undoWatchlist(item, sourceId, language); });
                                            });
                      return doneFuture();
                  });
}

void WatchlistRemoval::undoWatchlist(const MediaItemPtr& item, const std::optional<QString>& sourceId,
                                     AppLanguage language) {
    // Undo is a toggle as well, so it runs only while the item is absent. If the item was removed
    // under source A and B is now active, nothing happens, and A's item is not added to B.
    if (activeSourceId() != sourceId || parts_.library.isInWatchlist(*item)) return;
    thenOn(attempt([&] { return parts_.library.toggleWatchlist(*item); }), this,
           [this, language](QFuture<WatchlistToggle> done) {
               // In the language of the removal.
               if (!toggleOutcome(done))
                   parts_.toasts.present(appLocalizationsFor(language).operationFailed(), Toast::Type::Error);
           });
}

QFuture<void> WatchlistRemoval::removeFromExtraList(const SavedList& list, const MediaItemPtr& item) {
    if (!item || !begin(item->id())) return doneFuture();
    const QString id = item->id();
    // The name is copied into the continuation because `list` is only a reference that need not
    // live until the answer comes.
    return thenOn(attempt([&] { return parts_.library.removeFromExtraList(list.id, *item); }), this,
                  [this, id, name = list.name](QFuture<ExtraListRemovalPtr> done) {
                      // Released before the result is read, so the failure, the empty result and
                      // the success all free the card.
                      end(id);
                      ExtraListRemovalPtr removal;
                      try {
                          done.waitForFinished();
                          if (done.resultCount() > 0) removal = done.result();
                      } catch (...) {
                          parts_.flows.showListError(std::current_exception());
                          return;
                      }
                      // Not in the list (taken out elsewhere): nothing to say.
                      if (!removal) return;
                      // The callback shares ownership of the removal record, so undoExtra can
                      // still hand it to the library after this continuation has ended.
                      QPointer<WatchlistRemoval> self(this);
                      parts_.toasts.present(parts_.texts.savedListRemoved(name), Toast::Type::Success,
                                            Toast::kUndoDuration, parts_.texts.actionUndo(), [self, removal] {
                                                if (self) guarded([&] { self->undoExtra(removal); });
                                            });
                  });
}

void WatchlistRemoval::undoExtra(const ExtraListRemovalPtr& removal) {
    // A successful undo is silent; a failure goes to the same list error display as a failed
    // removal.
    thenOn(attempt([&] { return parts_.library.undoExtraListRemoval(removal); }), this, [this](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            parts_.flows.showListError(std::current_exception());
        }
    });
}

}  // namespace oxlen

#include "moc_watchlist_removal.cpp"
