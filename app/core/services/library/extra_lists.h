#pragma once

// The user lists of the active source: up to 20 named, ordered lists of up to 1000 catalog item
// ids, besides the watchlist. The held lists follow the active source: a switch empties them and
// the next sync loads the new source's text on a later turn of the event loop; a load is adopted
// only while its ticket is the latest and the source and profile generation are unchanged. Every
// write re-reads the stored text, applies one change and stores it back, one write at a time,
// re-checking ownership before it commits, so a write never works on a stale copy and never lands
// for a source that was switched away from, released or reset. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/models/saved_list.h"
#include "core/services/library/write_chain.h"
#include "core/services/storage/local_store.h"
#include "core/util/clock.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

// The undo record of one removal, matched by identity: a copy is never the same record.
using ExtraListRemovalPtr = std::shared_ptr<const ExtraListRemoval>;

class ExtraLists : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void()>;
    using BusyTest = std::function<bool()>;
    using ItemLookup = std::function<MediaItemPtr(const QString&)>;

    static constexpr int kListLimit = 20;
    static constexpr int kItemLimit = 1000;
    static constexpr int kNameLimit = 40;  // user-perceived characters

    // What a stored text holds. Not readable: a newer format ("v" above 1), never written over.
    struct Decoded {
        QList<SavedList> lists;
        bool readable = true;
    };

    // `session`, `store` and `clock` must outlive the lists. `upgradeHandover` is true while an
    // M3U source is being handed over to its Xtream upgrade.
    ExtraLists(const AppSession& session, LocalStore& store, const Clock& clock, Notify notify,
               BusyTest upgradeHandover, QObject* parent = nullptr);
    ~ExtraLists() override;

    // ---- Queries ----
    // The active source's lists, empty while another source's are held or none is active.
    QList<SavedList> lists() const;
    std::optional<SavedList> byId(const QString& listId) const;
    // Raised whenever the held lists are replaced.
    qint64 version() const { return version_; }
    // The ids of movies and live channels in the lists of `profileId`; nothing unless those
    // lists are the loaded lists of the active source.
    std::optional<QSet<QString>> knownIdsOf(const QString& profileId, const ItemLookup& lookup) const;

    // Starts a load of the active source's lists when needed; called on every notification.
    void sync();

    // ---- The user's changes: each completes once stored, or fails with ExtraListException
    // ---- (or the store's StorageStateError "Listeler kaydedilemedi.")
    QFuture<SavedList> create(const QString& name, const std::optional<QString>& firstItemId = std::nullopt);
    // False when the item was in the list already (nothing is written).
    QFuture<bool> add(const QString& listId, const QString& itemId);
    // The record for undoRemoval, or null when the item was not in the list (or the record was
    // void by the time the write ended).
    QFuture<ExtraListRemovalPtr> remove(const QString& listId, const QString& itemId);
    QFuture<void> undoRemoval(const ExtraListRemovalPtr& removal);
    QFuture<void> rename(const QString& listId, const QString& name);
    QFuture<void> deleteList(const QString& listId);

    // ---- Moving a source's data to a new id ----
    // Copies the lists of `fromId` to `toId` with each item id mapped (unmapped ids stay, a
    // mapped repeat is dropped). Writes nothing when the lists are unreadable or there is none.
    QFuture<void> prepareProfileDataMove(const QString& fromId, const QString& toId,
                                         const QHash<QString, QString>& idMap);
    // Between the two, later writes wait and no load starts for the id.
    void beginProfileDataMove(const QString& profileId);
    void endProfileDataMove(const QString& profileId);

    // ---- Removal and reset ----
    // Refuses every later operation and queued write for the id; completes when the write now
    // running has ended.
    QFuture<void> releaseProfile(const QString& profileId);
    QFuture<void> drainWrites() const { return writes_.running(); }
    // Completes when every write queued so far has ended (after a data move's gate was opened).
    QFuture<void> queuedWrites() const { return writes_.tail(); }
    // Writes queued before it fail with noSource; pending undos end.
    void beginReset();

    // ---- The stored text ----
    static Decoded decode(const std::optional<QString>& text);
    static QString encode(const QList<SavedList>& lists);
    // Control characters to spaces, white-space runs to one space, trimmed; throws
    // ExtraListException(invalidName) unless 1 to 40 user-perceived characters remain.
    static QString normalizeName(const QString& name);

private:
    struct PendingLoad {
        int generation = 0;
        QString profileId;
        quint64 ticket = 0;
    };
    // What a change gives: new lists to store (or nothing to write) and the caller's result.
    template <class R>
    struct Change {
        std::optional<QList<SavedList>> lists;
        R result{};
    };

    QString requireOwner() const;
    void ensureAlive(const QString& owner, int epoch) const;
    template <class R, class Apply>
    QFuture<R> enqueue(const QString& owner, Apply apply);
    void commit(const QString& owner, const QList<SavedList>& lists);
    void replaceHeld(QList<SavedList> lists);
    void finishLoad(const PendingLoad& load, QList<SavedList> result);
    bool isUndoValid(const ExtraListRemoval& removal) const;
    void requireUniqueName(const QList<SavedList>& lists, const QString& name,
                           const std::optional<QString>& exceptId = std::nullopt) const;
    QString newListId();
    void notify();
    static QString fold(const QString& name);

    const AppSession& session_;
    LocalStore& store_;
    const Clock& clock_;
    Notify notify_;
    BusyTest upgradeHandover_;

    QString loadedProfileId_;
    bool loaded_ = true;
    std::optional<PendingLoad> pendingLoad_;
    quint64 ticketCounter_ = 0;
    QList<SavedList> held_;
    qint64 version_ = 0;
    WriteChain writes_;
    std::optional<QString> movingProfileId_;
    int resetEpoch_ = 0;
    QSet<QString> released_;
    QList<ExtraListRemovalPtr> undo_;
    quint64 idCounter_ = 0;
};

}  // namespace oxlen
