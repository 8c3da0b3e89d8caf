#pragma once

// Series information fetched for the M3U enrichment, kept in memory for a while so that a
// repeated enrichment of the same playlist does not ask the server again. Eviction follows the
// time of storing, not of use.

#include "core/services/xtream/xtream_metadata.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <list>
#include <optional>

namespace oxlen {

class XtreamSeriesDetailCache {
public:
    explicit XtreamSeriesDetailCache(int capacity = 500, std::chrono::seconds maxAge = std::chrono::hours(12));

    // The entry when it was stored less than maxAge before `now`; an older one is removed.
    std::optional<XtreamMetadataItem> lookup(const QString& key, const QDateTime& now);
    // Stores as the newest entry, then evicts the oldest-stored ones beyond the capacity.
    void store(const QString& key, XtreamMetadataItem item, const QDateTime& storedAt);

    int size() const { return static_cast<int>(order_.size()); }
    bool contains(const QString& key) const { return index_.contains(key); }

    // stableHash64 of the base address and the username, then the series id, joined by line feeds.
    static QString keyPrefix(const QString& baseAddress, const QString& username);

private:
    struct Entry {
        QString key;
        XtreamMetadataItem item;
        QDateTime storedAt;
    };
    void remove(const QString& key);

    int capacity_;
    std::chrono::seconds maxAge_;
    std::list<Entry> order_;  // oldest stored first
    QHash<QString, std::list<Entry>::iterator> index_;
};

}  // namespace oxlen
