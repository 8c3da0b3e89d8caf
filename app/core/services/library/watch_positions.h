#pragma once

// Resume positions in the order of their last save, oldest first: the cap drops from the front.

#include "core/services/storage/local_store.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace oxlen {

class WatchPositions {
public:
    static constexpr qsizetype kLimit = 500;

    WatchPositions() = default;
    // Stored positions at or below 0 are not positions: they are left out.
    static WatchPositions fromStored(const ResumePositions& stored);

    qint64 value(const QString& id) const { return values_.value(id, 0); }
    bool contains(const QString& id) const { return values_.contains(id); }
    qsizetype size() const { return order_.size(); }
    bool isEmpty() const { return order_.isEmpty(); }
    // Ids oldest save first.
    const QStringList& ids() const { return order_; }

    // Removes the id; a position above 0 goes in at the newest end; then caps.
    void put(const QString& id, qint64 positionMs);
    void remove(const QString& id);
    // Appends or replaces in place (no cap).
    void set(const QString& id, qint64 positionMs);
    void capTo(qsizetype limit = kLimit);

    ResumePositions toStored() const;

    bool operator==(const WatchPositions& other) const { return order_ == other.order_ && values_ == other.values_; }

private:
    QStringList order_;
    QHash<QString, qint64> values_;
};

}  // namespace oxlen
