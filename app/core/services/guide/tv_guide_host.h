#pragma once

// What the TV guide needs of the application core and of storage. The application controller
// supplies these (its tvGuideSourceRef, tvGuideSource, live items and change notifier, and the
// application-support folder of the local store); tests supply their own.

#include "core/models/media.h"
#include "core/services/guide/tv_guide.h"
#include "core/util/change_notifier.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace oxlen {

struct TvGuideHost {
    // The source of the active profile right now, or none without one. Never fails.
    std::function<std::optional<TvGuideSourceRef>()> sourceRef;
    // That source with its access data, or none when it has none (any more); may fail.
    std::function<QFuture<std::optional<TvGuideSource>>()> loadSource;
    // The live items of the current catalog, in catalog order.
    std::function<MediaList()> liveItems;
    // The controller's change notifier; the guide checks its source on every change. Not owned.
    ChangeNotifier* changes = nullptr;
    // The application-support folder; the guide keeps its files in "tv_guide" inside it.
    std::function<QString()> supportDirectory;
};

}  // namespace oxlen
