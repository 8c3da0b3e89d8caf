#pragma once

// Once the start has put a stored catalog in place (started, nothing loading, items applied): the
// moment the screens would show it.

#include "core/services/app/app_core.h"
#include "core/services/app/app_state.h"
#include "core/services/library/catalog_index.h"

#include <QObject>

#include <functional>
#include <memory>

namespace oxlen::bench {

// Calls `shown` once, on the notification that completes the catalog's arrival.
inline void onCatalogShown(AppCore& core, QObject* context, std::function<void()> shown) {
    auto done = std::make_shared<bool>(false);
    QObject::connect(&core.state(), &ChangeNotifier::changed, context, [&core, done, shown = std::move(shown)] {
        if (*done || core.state().isLoading() || !core.state().initialized()) return;
        const SharedMediaList& applied = core.catalogIndex().items();
        if (!applied || applied->empty()) return;
        *done = true;
        shown();
    });
}

}  // namespace oxlen::bench
