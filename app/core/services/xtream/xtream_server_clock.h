#pragma once

// The active source's server clock offset: one cached value for the last owner whose fetch
// finished while it was still the owner, and one request in flight that concurrent calls for
// the same owner join.

#include "core/models/ownership_token.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace oxlen {

class XtreamServerClock : public QObject {
public:
    using Offset = std::optional<std::chrono::minutes>;
    using Fetch = std::function<QFuture<Offset>()>;

    explicit XtreamServerClock(OwnershipValidator isValid, QObject* parent = nullptr);

    // The cached offset for `token`, the request in flight for it, or a new request through
    // `fetch`. A failed fetch gives no offset and caches nothing.
    QFuture<Offset> offset(const OwnershipToken& token, const Fetch& fetch);

private:
    OwnershipValidator isValid_;
    std::optional<OwnershipToken> cachedKey_;
    Offset cachedOffset_;
    std::optional<OwnershipToken> pendingKey_;
    std::optional<QFuture<Offset>> pending_;
    quint64 pendingId_ = 0;
};

}  // namespace oxlen
