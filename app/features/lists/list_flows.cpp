/*
 * Runs the dialogs and changes around My list and the user's extra lists. openListPickerIfNeeded
 * publishes picker entries and keeps the item, and choosePicked later takes both back and either
 * creates a list or flips one membership. Callers of the picker treat a false return as leave to
 * toggle My list themselves. Library calls are asynchronous: their continuations turn errors into
 * toasts, mostly through showListError, and hand back a plain false or empty result. The picker's
 * state lives in pickerItem_ and pickerEntries_, which are set and cleared together.
 */
#include "features/lists/list_flows.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "features/desktop/desktop_dialogs.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include <QPointer>
#include <QVariantMap>

#include <stdexcept>

namespace oxlen {

QString ListFlows::watchlistValue() {
    // The picker's value field carries list ids too. The leading null character keeps this fixed
    // value apart from an ordinary id, and newListValue does the same.
    return QString(QChar(u'\0')) + QStringLiteral("watchlist");
}

QString ListFlows::newListValue() {
    return QString(QChar(u'\0')) + QStringLiteral("new");
}

ListFlows::ListFlows(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

// Decides between picker and plain toggle. Without extra lists there is nothing to pick. With
// some, the picker is needed if items can be added, or else if one of the lists holds this item
// and it could be taken out.
bool ListFlows::listPickerNeeded(const MediaItem& item) const {
    if (parts_.library.extraLists().isEmpty()) return false;
    if (parts_.library.canAddToExtraLists()) return true;
    return !parts_.library.extraListIdsContaining(item).isEmpty();
}

QList<SavedList> ListFlows::visibleLists(const MediaItem& item) const {
    const QList<SavedList> all = parts_.library.extraLists();
    // While adding is barred, only the lists that hold the item are offered, since removal is all
    // that is left to do.
    if (parts_.library.canAddToExtraLists()) return all;
    const QStringList holding = parts_.library.extraListIdsContaining(item);
    QList<SavedList> out;
    for (const auto& list : all)
        if (holding.contains(list.id)) out << list;
    return out;
}

bool ListFlows::showNewListEntry() const {
    // Only a missing source hides the entry. At the list limit it stays, and createListFlow then
    // explains the limit in a toast.
    return parts_.library.extraListCreateBlock() != ExtraListError::noSource;
}

bool ListFlows::openListPickerIfNeeded(const MediaItemPtr& item) {
    // False means no picker was opened and nothing changed here, so the caller goes on with its
    // own toggle.
    if (!item || !listPickerNeeded(*item)) return false;
    // Read once for all the rows; each extra list's check mark is looked up in it.
    const QStringList holding = parts_.library.extraListIdsContaining(*item);
    QVariantList entries{QVariantMap{{QStringLiteral("value"), watchlistValue()},
                                     {QStringLiteral("label"), parts_.texts.tabMyList()},
                                     {QStringLiteral("checked"), parts_.library.isInWatchlist(*item)},
                                     {QStringLiteral("checkable"), true},
                                     {QStringLiteral("key"), QStringLiteral("list-picker-row-watchlist")}}};
    for (const auto& list : visibleLists(*item))
        entries << QVariantMap{{QStringLiteral("value"), list.id},
                               {QStringLiteral("label"), list.name},
                               {QStringLiteral("checked"), holding.contains(list.id)},
                               {QStringLiteral("checkable"), true},
                               {QStringLiteral("key"), QStringLiteral("list-picker-row-") + list.id}};
    // The entry for a new list is an action, not a membership, so it cannot be checked.
    if (showNewListEntry())
        entries << QVariantMap{{QStringLiteral("value"), newListValue()},
                               {QStringLiteral("label"), parts_.texts.listNew()},
                               {QStringLiteral("checked"), false},
                               {QStringLiteral("checkable"), false},
                               {QStringLiteral("key"), QStringLiteral("list-picker-new")}};
    // Item and entries are both in place before the signal, as its receivers read them.
    pickerItem_ = item;
    pickerEntries_ = entries;
    Q_EMIT pickerChanged();
    return true;
}

void ListFlows::dismissPicker() {
    guarded([&] {
        // An already closed picker sends no further signal.
        if (!pickerItem_) return;
        pickerItem_.reset();
        pickerEntries_.clear();
        Q_EMIT pickerChanged();
    });
}

void ListFlows::choosePicked(const QString& value) {
    guarded([&] {
        // The state is taken out before the signal, so receivers see a closed picker while the
        // choice is carried out on the local copies. A second choice finds no item and ends below.
        const MediaItemPtr item = std::exchange(pickerItem_, nullptr);
        const QVariantList entries = std::exchange(pickerEntries_, {});
        Q_EMIT pickerChanged();
        if (!item) return;
        if (value == newListValue()) {
            createListFlow(item);
            return;
        }
        // Add unless it was marked when the picker opened.
        bool marked = false;
        // The marks come from the entries as they were shown, not from the library's present
        // state, so the choice does what the user saw. A list shown checked gives marked = true
        // and is therefore removed from, even if it changed meanwhile.
        for (const auto& entry : entries) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("value")).toString() == value)
                marked = map.value(QStringLiteral("checked")).toBool();
        }
        // No list id means My list in setListMembership.
        const std::optional<QString> list = value == watchlistValue() ? std::nullopt : std::optional<QString>(value);
        setListMembership(list, item, !marked);
    });
}

// Brings one membership to the wanted state. The future gives true when that was done or already
// so, and false after an error, which has then been shown; callers need no error handling of their
// own.
QFuture<bool> ListFlows::setListMembership(const std::optional<QString>& listId, const MediaItemPtr& item, bool add) {
    try {
        if (listId) {
            if (add)
                return thenOn(parts_.library.addToExtraList(*listId, *item), this, [this](QFuture<bool> done) {
                    try {
                        // Rethrows the error of a failed call, which is how it reaches the catch.
                        done.waitForFinished();
                        return true;
                    } catch (...) {
                        showListError(std::current_exception());
                        return false;
                    }
                });
            return thenOn(parts_.library.removeFromExtraList(*listId, *item), this,
                          [this](QFuture<ExtraListRemovalPtr> done) {
                              try {
                                  done.waitForFinished();
                                  return true;
                              } catch (...) {
                                  showListError(std::current_exception());
                                  return false;
                              }
                          });
        }
        // My list offers just a toggle here, so an item already in the wanted state must be left
        // alone: toggling would turn it the wrong way.
        if (add == parts_.library.isInWatchlist(*item)) return readyFuture(true);
        return thenOn(parts_.library.toggleWatchlist(*item), this, [this](QFuture<WatchlistToggle> done) {
            try {
                done.waitForFinished();
                if (done.resultCount() == 0 || done.result() == WatchlistToggle::notApplied) {
                    parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
                    return false;
                }
                return true;
            } catch (...) {
                showListError(std::current_exception());
                return false;
            }
        });
    } catch (...) {
        // Catches what the library throws directly, before there is a future to carry the error.
        showListError(std::current_exception());
        return readyFuture(false);
    }
}

// Rethrows the stored error to find its type. An ExtraListException picks a message by its code;
// anything else keeps the general save failure set at the start.
void ListFlows::showListError(const std::exception_ptr& error) {
    QString message = parts_.texts.listSaveFailed();
    try {
        std::rethrow_exception(error);
    } catch (const ExtraListException& e) {
        switch (e.error()) {
            case ExtraListError::limit: message = parts_.texts.listLimit(); break;
            case ExtraListError::full: message = parts_.texts.listFull(); break;
            case ExtraListError::duplicateName: message = parts_.texts.listDuplicateName(); break;
            case ExtraListError::busy: message = parts_.texts.listBusy(); break;
            case ExtraListError::unreadable: message = parts_.texts.listUnreadable(); break;
            case ExtraListError::noSource:
            case ExtraListError::notFound:
            case ExtraListError::invalidName: message = parts_.texts.operationFailed(); break;
        }
    } catch (...) {
    }
    parts_.toasts.present(message, Toast::Type::Error);
}

// Checks whether a list can be made, asks for a name, then creates the list with the item. The
// result is empty when creation is blocked, the dialog gives no name or the library fails.
QFuture<std::optional<SavedList>> ListFlows::createListFlow(const MediaItemPtr& withItem) {
    using Result = std::optional<SavedList>;
    const auto block = parts_.library.extraListCreateBlock();
    if (block == ExtraListError::limit) {
        parts_.toasts.present(parts_.texts.listLimit(), Toast::Type::Error);
        return readyFuture(Result());
    }
    // Blocks other than the limit end without a message.
    if (block) return readyFuture(Result());
    TextDialogArgs args{parts_.texts.listNew(), parts_.texts.listName(), QString(), parts_.texts.listCreate(),
                        parts_.texts.actionCancel()};
    return thenOn(parts_.dialogs.askText(args), this,
                  [this, withItem](QFuture<std::optional<QString>> asked) -> QFuture<Result> {
                      std::optional<QString> name;
                      if (asked.resultCount() > 0) name = asked.result();
                      // A cancelled dialog, or one that ended without a result, is no error and
                      // stays silent.
                      if (!name) return readyFuture(Result());
                      return thenOn(parts_.library.createExtraList(*name, withItem), this,
                                    [this](QFuture<SavedList> made) -> Result {
                                        try {
                                            made.waitForFinished();
                                            return made.result();
                                        } catch (...) {
                                            showListError(std::current_exception());
                                            return std::nullopt;
                                        }
                                    });
                  });
}

QFuture<void> ListFlows::renameListFlow(const SavedList& list) {
    TextDialogArgs args{parts_.texts.listRename(), parts_.texts.listName(), list.name, parts_.texts.actionSave(),
                        parts_.texts.actionCancel()};
    return thenOn(parts_.dialogs.askText(args), this,
                  [this, list](QFuture<std::optional<QString>> asked) -> QFuture<void> {
                      std::optional<QString> name;
                      if (asked.resultCount() > 0) name = asked.result();
                      // Spaces around the name do not count as a change: "Films" entered as "
                      // Films " ends here without a library call.
                      if (!name || name->trimmed() == list.name) return doneFuture();
                      return thenOn(parts_.library.renameExtraList(list.id, *name), this, [this](QFuture<void> done) {
                          try {
                              done.waitForFinished();
                          } catch (...) {
                              showListError(std::current_exception());
                          }
                      });
                  });
}

QFuture<bool> ListFlows::deleteListFlow(const SavedList& list) {
    ConfirmDialogArgs args{parts_.texts.listDeleteTitle(list.name), parts_.texts.listDeleteBody(),
                           parts_.texts.listDelete(), parts_.texts.actionCancel(), true};
    return thenOn(parts_.dialogs.confirm(args), this, [this, list](QFuture<bool> asked) -> QFuture<bool> {
        // The count is tested first, since a future without a result cannot be read. False stands
        // for a refusal as well as a failure, but only the failure shows a toast.
        if (asked.resultCount() == 0 || !asked.result()) return readyFuture(false);
        return thenOn(parts_.library.deleteExtraList(list.id), this, [this](QFuture<void> done) {
            try {
                done.waitForFinished();
                return true;
            } catch (...) {
                showListError(std::current_exception());
                return false;
            }
        });
    });
}

// The plain toggle with feedback: a toast for added, or one with Undo for removed. When the picker
// opens, none of this runs.
void ListFlows::toggleListFlow(const MediaItemPtr& item) {
    if (!item || openListPickerIfNeeded(item)) return;
    // Kept to compare with the state after the toggle, which tells whether the item was added,
    // removed or left as it was.
    const bool before = parts_.library.isInWatchlist(*item);
    // Taken before the request, so the token stands for the session in which the user acted and
    // not for a later one.
    const OwnershipToken token = parts_.session.createOwnershipToken();
    thenOn(parts_.library.toggleWatchlist(*item), this, [this, item, before, token](QFuture<WatchlistToggle> done) {
        try {
            done.waitForFinished();
            // Thrown into the catch just below, so a toggle that was not applied shares the toast
            // of a failed one.
            if (done.resultCount() == 0 || done.result() == WatchlistToggle::notApplied) throw std::runtime_error("");
        } catch (...) {
            parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
            return;
        }
        const bool after = parts_.library.isInWatchlist(*item);
        // No change of membership, so neither toast would be true.
        if (after == before) return;
        if (after) {
            parts_.toasts.present(parts_.texts.myListAdded(), Toast::Type::Success);
            return;
        }
        // The toast keeps the Undo callback and may outlive this object.
        QPointer<ListFlows> self(this);
        parts_.toasts.present(
            parts_.texts.myListRemoved(), Toast::Type::Success, Toast::kUndoDuration, parts_.texts.actionUndo(),
            [self, item, token] {
                // Undo is a toggle too, so it runs only while the item is still off the list;
                // otherwise it would remove the item again. It is also dropped when this object is
                // gone or the session's token no longer holds.
                if (!self || !self->parts_.session.validateOwnershipToken(token) ||
                    self->parts_.library.isInWatchlist(*item))
                    return;
                thenOn(self->parts_.library.toggleWatchlist(*item), self.data(),
                       [self](QFuture<WatchlistToggle> again) {
                           try {
                               again.waitForFinished();
                               if (again.resultCount() > 0 && again.result() != WatchlistToggle::notApplied) return;
                           } catch (...) {
                           }
                           self->parts_.toasts.present(self->parts_.texts.operationFailed(), Toast::Type::Error);
                       });
            });
    });
}

}  // namespace oxlen

#include "moc_list_flows.cpp"
