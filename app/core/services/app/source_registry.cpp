/*
 * Turns each change of the source list into a function from the current list to the next one and
 * queues it, so the list is worked out when its turn comes, not when the caller asks. The edits
 * work on a copy, and one shared write step stores the result and then puts it in memory. Lookups
 * read memory only, so they don't see a change that is still queued.
 */
#include "core/services/app/source_registry.h"

#include "core/services/storage/local_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/services/storage/storage_failure.h"

#include <QSet>

namespace oxlen {

namespace {

void dropId(QList<PlaylistProfile>& list, const QString& id) {
    list.removeIf([&](const PlaylistProfile& p) { return p.id == id; });
}

qsizetype indexOfId(const QList<PlaylistProfile>& list, const QString& id) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id) return i;
    return -1;
}

}  // namespace

SourceRegistry::SourceRegistry(LocalStore& store) : store_(store) {}

SourceRegistry::~SourceRegistry() = default;

QList<PlaylistProfile> SourceRegistry::assign(const QList<PlaylistProfile>& profiles) {
    profiles_ = profiles;
    return profiles_;
}

void SourceRegistry::clear() {
    profiles_ = {};
}

std::optional<PlaylistProfile> SourceRegistry::byId(const QString& id) const {
    const qsizetype at = indexOfId(profiles_, id);
    if (at < 0) return std::nullopt;
    return profiles_[at];
}

QFuture<void> SourceRegistry::added(const PlaylistProfile& profile, const std::optional<PlaylistProfile>& previous) {
    // Captured by value because the mutation may run after the caller's references are gone.
    return write([profile, previous](const QList<PlaylistProfile>& current) {
        QList<PlaylistProfile> next = current;
        if (previous) {
            const qsizetype at = indexOfId(next, previous->id);
            if (at >= 0)
                next[at] = *previous;
            else
                next.append(*previous);
        }
        // Must follow the step for the previous profile, so that one with the new id is dropped
        // too. With A, B, C stored, previous C and new profile A, the result is B, C, A.
        dropId(next, profile.id);
        next.append(profile);
        return next;
    });
}

QFuture<void> SourceRegistry::replace(const QString& oldId, const PlaylistProfile& profile) {
    return write([oldId, profile](const QList<PlaylistProfile>& current) {
        QList<PlaylistProfile> next = current;
        const qsizetype old = indexOfId(next, oldId);
        if (old >= 0) {
            QList<PlaylistProfile> result;
            result.reserve(next.size());
            for (qsizetype i = 0; i < next.size(); ++i) {
                // The position is tested before the id; otherwise an update, where both ids are
                // equal, would drop its own entry. Replacing A by a profile with id C in A, B, C
                // gives C, B.
                if (i == old)
                    result.append(profile);
                else if (next[i].id != profile.id)
                    result.append(next[i]);
            }
            return result;
        }
        const qsizetype own = indexOfId(next, profile.id);
        if (own >= 0)
            next[own] = profile;
        else
            next.append(profile);
        return next;
    });
}

QFuture<void> SourceRegistry::remove(const QString& id) {
    return write([id](const QList<PlaylistProfile>& current) {
        QList<PlaylistProfile> next = current;
        dropId(next, id);
        return next;
    });
}

QFuture<void> SourceRegistry::write(Mutation mutate) {
    return writes_.enqueue<void>([this, mutate = std::move(mutate)] {
        const QList<PlaylistProfile> next = mutate(profiles_);
        try {
            // Only a test: a registry that cannot be read must not be written over.
            store_.loadSourceRegistry();
        } catch (const StorageFormatError&) {
            reportStorageFailure(StorageFailure::write, std::current_exception());
            // The future still completes normally here; any other load error skips both
            // assignments and reaches the caller.
            profiles_ = next;
            return;
        }
        // Saving comes first: if it throws, the line after it is skipped and memory keeps the old
        // list.
        store_.saveSourceRegistry(next);
        profiles_ = next;
    });
}

QString uniqueSourceName(const QString& name, const QStringList& names) {
    QSet<QString> taken;
    for (const QString& n : names) taken.insert(n.trimmed());
    const QString base = name.trimmed();
    if (!taken.contains(base)) return base;
    // With "TV" and "TV 2" taken, "TV" becomes "TV 3". The loop ends because the taken names are
    // finite.
    for (qint64 n = 2;; ++n) {
        QString candidate = base + u' ' + QString::number(n);
        if (!taken.contains(candidate)) return candidate;
    }
}

}  // namespace oxlen
