#pragma once

// The saved sources in the order the user sees them, and the queue that stores every change of
// them ("profiles_v1") one write after another. Memory changes only once a write was stored, so a
// failed write leaves memory and storage in agreement; a stored list that cannot be read is never
// written over (the change then lives in memory only, and is reported). UI thread only.

#include "core/models/playlist.h"
#include "core/models/source_types.h"
#include "core/services/library/write_chain.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace oxlen {

class LocalStore;

class SourceRegistry {
public:
    // `store` must outlive the registry. Writes still queued when it goes never run.
    explicit SourceRegistry(LocalStore& store);
    ~SourceRegistry();
    SourceRegistry(const SourceRegistry&) = delete;
    SourceRegistry& operator=(const SourceRegistry&) = delete;

    // Replaced as a whole, never changed in place; may lag behind writes still queued.
    const QList<PlaylistProfile>& profiles() const { return profiles_; }

    // Takes the list as it is, writing nothing (start-up, after the stored registry was repaired).
    QList<PlaylistProfile> assign(const QList<PlaylistProfile>& profiles);
    // Empties the list, writing nothing (the reset clears the stored key itself).
    void clear();

    // ---- Queued writes: each applies to the list as the earlier writes left it, and completes
    // ---- when it was stored, with the store's error when it was not.
    // `previous` (the active profile before an activation, possibly newer than its entry) takes
    // its entry's place, or is appended when it has none; every entry with the new profile's id
    // goes, and the new profile is appended last.
    QFuture<void> added(const PlaylistProfile& profile, const std::optional<PlaylistProfile>& previous = std::nullopt);
    // The profile in the place of the entry with `oldId`, every other entry with its id dropped;
    // without such an entry, in the place of its own id's first entry, else appended.
    QFuture<void> replace(const QString& oldId, const PlaylistProfile& profile);
    QFuture<void> update(const PlaylistProfile& profile) { return replace(profile.id, profile); }
    // Drops every entry with the id; a write even when there is none.
    QFuture<void> remove(const QString& id);
    // Completes when every write queued so far has ended.
    QFuture<void> pendingWrite() const { return writes_.tail(); }

    std::optional<PlaylistProfile> byId(const QString& id) const;
    bool contains(const QString& id) const { return byId(id).has_value(); }

private:
    using Mutation = std::function<QList<PlaylistProfile>(const QList<PlaylistProfile>&)>;
    QFuture<void> write(Mutation mutate);

    LocalStore& store_;
    QObject context_;
    WriteChain writes_{&context_};
    QList<PlaylistProfile> profiles_;
};

// `name` trimmed, or with " 2", " 3", ... appended: the first that none of `names` (each
// trimmed) equals. Case and inner blanks count.
QString uniqueSourceName(const QString& name, const QStringList& names);

}  // namespace oxlen
