/*
 * Clears the resume positions behind a shelf entry and keeps the old values so that they can be
 * written back. A removal is a chain of passes sharing one run object: a pass reads the position,
 * saves zero, checks the result, records the old value and looks for another row with the same
 * key. The outcome decides between a toast with Undo and a rollback, and both restore through the
 * same walk.
 */
#include "features/home/continue_removal.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "features/desktop/desktop_page_stack.h"  // the item's metatype
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include <QPointer>

#include <chrono>
#include <optional>

namespace oxlen {

QString continueArtworkUrl(LibraryFacade& library, const MediaItem& item) {
    QString url = item.imageUrl();
    if (!url.isEmpty() || item.kind() != MediaKind::episode) return url;
    const MediaItemPtr series = library.parentSeriesOf(item);
    return series ? series->imageUrl() : QString();
}

// An episode whose series is not found is keyed by its own id, so its removal does not reach the
// series' other episodes.
QString continueKey(LibraryFacade& library, const MediaItem& item) {
    if (item.kind() == MediaKind::episode)
        if (const MediaItemPtr series = library.parentSeriesOf(item)) return series->id();
    return item.id();
}

struct ContinueRemoval::Run {
    OwnershipToken token;
    QString key;
    MediaItemPtr current;
    int passes = 0;
    QList<Record> records;
    // The item whose clearing failed: it may be cleared in memory though not in the store.
    std::optional<Record> failed;
};

ContinueRemoval::ContinueRemoval(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

ContinueRemoval::~ContinueRemoval() = default;

QFuture<void> ContinueRemoval::remove(const MediaItemPtr& item) {
    if (!item) return doneFuture();
    auto run = std::make_shared<Run>();
    run->token = parts_.session.createOwnershipToken();
    run->key = continueKey(parts_.library, *item);
    run->current = item;
    return thenOn(attempt([this, run] { return pass(run); }), this, [this, run](QFuture<void> done) -> QFuture<void> {
        try {
            done.waitForFinished();
        } catch (...) {
            if (run->records.isEmpty() && !run->failed) {
                showFailed();
                return doneFuture();
            }
            // The positions cleared so far go back before the failure is told.
            QList<Record> back = run->records;
            // Pushed last, it is the first record that undo looks at. If memory still holds its
            // position it is skipped; if memory already reads zero it is written back.
            if (run->failed) back.push_back(*run->failed);
            return thenOn(undo(run->token, back), this, [this](QFuture<void>) { showFailed(); });
        }
        // Nothing was recorded, for instance because the item had no position, so there is nothing
        // to undo and no toast.
        if (run->records.isEmpty()) return doneFuture();
        const AppLocalizations& l10n = parts_.texts.localizations();
        // The toast's action can run after this object is gone, hence the QPointer. Its copies of
        // the token and records let it work without the run.
        QPointer<ContinueRemoval> self(this);
        parts_.toasts.present(l10n.continueRemoved(), Toast::Type::Success, Toast::kUndoDuration, l10n.actionUndo(),
                              [self, token = run->token, records = run->records] {
                                  if (self) guarded([&] { self->lastUndo_ = self->undo(token, records); });
                              });
        return doneFuture();
    });
}

void ContinueRemoval::removeEntry(const QVariant& item) {
    guarded([&] { lastRemoval_ = remove(item.value<MediaItemPtr>()); });
}

QFuture<void> ContinueRemoval::pass(const std::shared_ptr<Run>& run) {
    if (!run->current || run->passes >= kMaxPasses) return doneFuture();
    ++run->passes;
    const MediaItemPtr current = run->current;
    const qint64 position = parts_.library.resumePosition(*current);
    if (position <= 0) return doneFuture();
    return thenOn(
        attempt([&] { return parts_.library.saveResumePosition(*current, std::chrono::microseconds(0), run->token); }),
        this, [this, run, current, position](QFuture<void> saved) -> QFuture<void> {
            try {
                saved.waitForFinished();
            } catch (...) {
                run->failed = Record{current, position};
                throw;
            }
            // The source can change while the write is under way. The run then ends without
            // recording this item.
            if (!parts_.session.validateOwnershipToken(run->token)) return doneFuture();
            if (parts_.library.resumePosition(*current) != 0) return doneFuture();
            run->records.push_back({current, position});
            // Clearing a series' newest episode can bring an older one onto the shelf.
            run->current = nullptr;
            const SharedMediaList rows = parts_.library.continueWatching();
            for (const MediaItemPtr& row : *rows) {
                if (continueKey(parts_.library, *row) == run->key) {
                    run->current = row;
                    break;
                }
            }
            // With positions on episodes 3 and 5 of a series, clearing 5 can bring up 3. The
            // second pass clears that, no row matches any more and the third returns at once,
            // leaving the records 5, 3.
            return pass(run);
        });
}

QFuture<void> ContinueRemoval::undo(const OwnershipToken& token, const QList<Record>& records) {
    return thenOn(attempt([this, token, records] { return restoreFrom(token, records, records.size() - 1); }), this,
                  [this](QFuture<void> done) {
                      try {
                          done.waitForFinished();
                      } catch (...) {
                          showFailed();
                      }
                  });
}

QFuture<void> ContinueRemoval::restoreFrom(const OwnershipToken& token, const QList<Record>& records, qsizetype index) {
    // Runs from the last index down, so the records 5, 3 are written back as 3, then 5. A skipped
    // item goes round the loop; a write leaves it and resumes at index - 1 once saved. An empty
    // list starts at -1 and ends at once.
    for (; index >= 0; --index) {
        if (!parts_.session.validateOwnershipToken(token)) return doneFuture();
        const Record& record = records[index];
        // Played since: its new position stands.
        if (parts_.library.resumePosition(*record.item) != 0) continue;
        // Records hold milliseconds and the save takes microseconds: 90000 becomes 90000000.
        const std::chrono::microseconds position = std::chrono::milliseconds(record.positionMs);
        return thenOn(parts_.library.saveResumePosition(*record.item, position, token), this,
                      [this, token, records, index](QFuture<void> saved) {
                          // Rethrows a failed write, so the records before it are not tried and
                          // undo shows the failure.
                          saved.waitForFinished();
                          return restoreFrom(token, records, index - 1);
                      });
    }
    return doneFuture();
}

void ContinueRemoval::showFailed() {
    parts_.toasts.present(parts_.texts.localizations().operationFailed(), Toast::Type::Error);
}

}  // namespace oxlen
