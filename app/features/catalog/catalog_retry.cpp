/*
 * Offers and runs a refresh of the active source under a single rule, desktopCanRetryCatalog. The
 * rule is read on every state change to keep canRetry current, and once more when the retry
 * starts, so a stale button does nothing.
 */
#include "features/catalog/catalog_retry.h"

#include "core/models/app_session.h"
#include "core/models/playlist.h"
#include "core/services/app/app_state.h"
#include "core/services/app/source_operations.h"
#include "core/util/async.h"
#include "core/util/log.h"

namespace oxlen {

bool desktopCanRetryCatalog(const AppSession& session) {
    // The profile test must stay ahead of the endpoint test, which dereferences it.
    return !session.busy() && session.profile() && session.profile()->endpoint != kLocalFileEndpoint;
}

QFuture<void> desktopRetryCatalog(SourceOperations& sources) {
    if (!desktopCanRetryCatalog(sources.session())) return doneFuture();
    // A failure reaches the screens as the state's catalog error, not from here.
    QFuture<void> refreshed = attempt([&] { return sources.refresh(); });
    // The empty handler takes any exception, so whoever waits sees a normal finish.
    return refreshed.onFailed([] {});
}

CatalogRetry::CatalogRetry(const AppState& state, SourceOperations& sources, QObject* parent)
    : QObject(parent), sources_(sources) {
    canRetry_ = std::make_unique<Selected<bool>>(
        &state, &AppState::changed, [this] { return desktopCanRetryCatalog(sources_.session()); },
        [this] { Q_EMIT canRetryChanged(); });
}

CatalogRetry::~CatalogRetry() = default;

bool CatalogRetry::canRetry() const {
    // Counts as not offered while no value has been selected.
    return canRetry_->value().value_or(false);
}

void CatalogRetry::retry() {
    guarded([&] { drop(desktopRetryCatalog(sources_), this, logCatalog(), "retrying the catalog"); });
}

}  // namespace oxlen
