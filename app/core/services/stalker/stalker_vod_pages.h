#pragma once

// The movie and series side of a portal, one request at a time: the categories of a kind and one
// page of one category (optionally searched). Each page's entries become catalog items; the
// session keeps each movie's play command and a hint for each series that lives among the VOD
// entries, which episodes and stream links read later.

#include "core/models/media.h"
#include "core/services/stalker/stalker_json.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_session.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace oxlen {

class SourceError;

struct StalkerVodCategory {
    QString id;
    QString title;

    bool operator==(const StalkerVodCategory&) const = default;
};

struct StalkerVodPage {
    MediaList movies;
    MediaList series;
    // Every non-empty id of the page's entries in portal order, repeats included.
    QStringList ids;
    std::optional<std::int64_t> pageCount;
};

struct StalkerVodSection {
    QString portalType;  // "vod" or "series": what the kind's pages are asked with
    QList<StalkerVodCategory> categories;
    QHash<QString, QString> titles;
    StalkerVodPage firstPage;
};

class StalkerVodLoader : public std::enable_shared_from_this<StalkerVodLoader> {
public:
    StalkerVodLoader(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager);

    // Kind movie or series.
    QFuture<StalkerVodSection> section(MediaKind kind);
    QFuture<StalkerVodPage> page(const QString& category, int pageNumber, const QHash<QString, QString>& titles,
                                 const QString& portalType, const std::optional<QString>& group = std::nullopt,
                                 const std::optional<QString>& search = std::nullopt);

private:
    QFuture<QList<StalkerVodCategory>> categories();
    QFuture<StalkerVodSection> series();
    QFuture<StalkerVodSection> seriesFromVod();
    StalkerVodPage read(const StalkerPage& page, const QHash<QString, QString>& titles, const QString& portalType,
                        const std::optional<QString>& group);

    std::shared_ptr<StalkerSession> session_;
    std::shared_ptr<StalkerPager> pager_;
};

// The (id, title) pairs of a category list; an empty title becomes "Diğer".
QList<StalkerVodCategory> stalkerVodCategories(const StalkerJson& reply);
QHash<QString, QString> stalkerVodTitles(const QList<StalkerVodCategory>& categories);
// The distinct episode numbers of at least 1 of a VOD entry, in order of first appearance.
QList<int> stalkerVodEpisodeNumbers(const StalkerJson& value);
// Whether a failure of the series module means that the portal has none.
bool isStalkerModuleUnavailable(const SourceError& error);

}  // namespace oxlen
