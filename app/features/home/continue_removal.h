#pragma once

// Taking an entry off the continue-watching shelf and putting it back. The shelf follows the
// stored resume positions, so a removal clears the positions of the entry (a series' episodes one
// after another until the series has left the shelf) and its Undo writes them back. Every write
// carries the ownership token taken at the start and both stop once it no longer names the active
// source. A removal that fails midway writes back what it had cleared before it says so. The
// toasts show only while this object (owned by the view that outlives the menu) exists. UI thread
// only; nothing fails out of it.

#include "core/models/media.h"
#include "core/models/ownership_token.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace oxlen {

class AppSession;
class AppTexts;
class LibraryFacade;
class ToastCenter;

// The artwork of a continue entry: an episode without its own takes its series'.
QString continueArtworkUrl(LibraryFacade& library, const MediaItem& item);
// The shelf entry an item belongs to: its series for an episode whose series is in the catalog.
QString continueKey(LibraryFacade& library, const MediaItem& item);

class ContinueRemoval : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the view that shows its feedback")
public:
    static constexpr int kMaxPasses = 500;

    struct Parts {
        LibraryFacade& library;
        const AppSession& session;
        ToastCenter& toasts;
        const AppTexts& texts;
    };
    // A cleared position, as it was.
    struct Record {
        MediaItemPtr item;
        qint64 positionMs = 0;
    };

    // Everything in `parts` must outlive this.
    explicit ContinueRemoval(Parts parts, QObject* parent = nullptr);
    ~ContinueRemoval() override;

    // Completes when the removal and its toast are done; never fails.
    QFuture<void> remove(const MediaItemPtr& item);
    // Writes the records back, the last cleared first, skipping items that have a position again;
    // nothing once the token is stale. Completes when done; never fails.
    QFuture<void> undo(const OwnershipToken& token, const QList<Record>& records);

    // The continue menu's removal of an item (a MediaItemPtr).
    Q_INVOKABLE void removeEntry(const QVariant& item);
    // The removal and the toast's Undo started last, for tests; finished when none ran.
    QFuture<void> lastRemoval() const { return lastRemoval_; }
    QFuture<void> lastUndo() const { return lastUndo_; }

private:
    struct Run;
    QFuture<void> pass(const std::shared_ptr<Run>& run);
    QFuture<void> restoreFrom(const OwnershipToken& token, const QList<Record>& records, qsizetype index);
    void showFailed();

    Parts parts_;
    QFuture<void> lastRemoval_;
    QFuture<void> lastUndo_;
};

}  // namespace oxlen
