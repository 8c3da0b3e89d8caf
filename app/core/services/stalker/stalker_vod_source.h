#pragma once

// Where the lazy movie and series lists get their pages: the portal service, or in tests a source
// that scripts thousands of pages without a network.

#include "core/models/media.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_vod_pages.h"
#include "core/util/async.h"

#include <QFuture>
#include <QHash>
#include <QString>

#include <optional>

namespace oxlen {

class StalkerVodSource {
public:
    virtual ~StalkerVodSource() = default;
    // The categories and first page of a lazy kind (movie or series).
    virtual QFuture<StalkerVodSection> loadVodSection(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                                      MediaKind kind, const QString& profileId) = 0;
    // One page of one category, optionally searched; `group` labels all its items.
    virtual QFuture<StalkerVodPage> loadVodPage(const StalkerAccount& account, std::optional<CancelToken> cancel,
                                                const QString& categoryId, const std::optional<QString>& group,
                                                int pageNumber, const QString& profileId,
                                                const std::optional<QString>& search,
                                                const QHash<QString, QString>& titles, const QString& portalType) = 0;
};

}  // namespace oxlen
