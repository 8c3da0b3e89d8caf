#pragma once

// Taking a card off the My list page and its Undo: off My list, or off a saved list, each
// confirmed by a toast with Undo for 5 s. An item's id is held while its removal runs, so a second
// press on the same card does nothing. The My list toggle runs only while the item is still on My
// list: an item that left it meanwhile is not put back. The Undo acts on what it captured (the
// item, the source, the removal record), not on what the page shows by then. Toasts show only
// while this object (owned by the page) exists. UI thread only; nothing fails out of it.

#include "core/models/media.h"
#include "core/models/saved_list.h"
#include "core/services/library/extra_lists.h"
#include "l10n/app_localizations.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace oxlen {

class AppSession;
class AppTexts;
class LibraryFacade;
class ListFlows;
class ToastCenter;

class WatchlistRemoval : public QObject {
    Q_OBJECT
public:
    struct Parts {
        LibraryFacade& library;
        const AppSession& session;
        ToastCenter& toasts;
        const AppTexts& texts;
        // Tells list failures.
        ListFlows& flows;
    };

    // Everything in `parts` must outlive this.
    explicit WatchlistRemoval(Parts parts, QObject* parent = nullptr);
    ~WatchlistRemoval() override;

    const QSet<QString>& removingIds() const { return removingIds_; }
    bool isRemoving(const QString& id) const { return removingIds_.contains(id); }

    // Each completes when the removal and its toast are done; never fails.
    QFuture<void> removeFromWatchlist(const MediaItemPtr& item);
    QFuture<void> removeFromExtraList(const SavedList& list, const MediaItemPtr& item);

Q_SIGNALS:
    // `removingIds` changed.
    void removingChanged();

private:
    bool begin(const QString& id);
    void end(const QString& id);
    void undoWatchlist(const MediaItemPtr& item, const std::optional<QString>& sourceId, AppLanguage language);
    void undoExtra(const ExtraListRemovalPtr& removal);
    std::optional<QString> activeSourceId() const;
    void showFailed();

    Parts parts_;
    QSet<QString> removingIds_;
};

}  // namespace oxlen
