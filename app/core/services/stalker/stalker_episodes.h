#pragma once

// The episodes of one portal series, in whichever of the three shapes the portal keeps them: a
// series module (season records with episode numbers and one command per season), a VOD tree
// (season and episode records of their own) or one VOD entry listing episode numbers. The shape
// goes into each episode's reference, so that playing asks the portal the same way.

#include "core/models/media.h"
#include "core/services/stalker/stalker_json.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_session.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace oxlen {

class StalkerEpisodesLoader : public std::enable_shared_from_this<StalkerEpisodesLoader> {
public:
    StalkerEpisodesLoader(std::shared_ptr<StalkerSession> session, std::shared_ptr<StalkerPager> pager);

    // Ordered by season and episode; empty for an id that is no portal series.
    QFuture<MediaList> load(const MediaItemPtr& series);
    // Refills the session's season commands of a module-style series.
    QFuture<void> refreshSeasonCmds(const QString& seriesId);

private:
    struct Season {
        MediaList episodes;
        std::int64_t number = 0;
    };
    QFuture<MediaList> module(const MediaItemPtr& series, const QString& seriesId);
    QFuture<MediaList> tree(const MediaItemPtr& series, const QString& vodId);
    QFuture<Season> treeSeason(const MediaItemPtr& series, const QString& vodId, const StalkerJson& record,
                               std::int64_t season);
    QFuture<std::optional<StalkerVodSeriesHint>> findEmbedded(const MediaItemPtr& series, const QString& vodId);
    MediaList embedded(const MediaItemPtr& series, const QString& vodId, const StalkerVodSeriesHint& hint) const;
    QFuture<QList<StalkerJson>> moduleSeasons(const QString& seriesId);
    QString artwork(const StalkerJson& record) const;

    std::shared_ptr<StalkerSession> session_;
    std::shared_ptr<StalkerPager> pager_;
};

// The season number of a season record at a position (from 0) of its list.
std::int64_t stalkerSeasonNumber(const StalkerJson& record, qsizetype position);
// "Name - S01E05", or "Bölüm <n>" outside seasons 0..99 and episodes 0..999.
QString stalkerEpisodeFallbackName(const QString& seriesName, std::int64_t season, std::int64_t episode);
// The distinct numbers of at least 1 in a portal list, ascending.
QList<int> stalkerEpisodeNumbers(const StalkerJson& value);

}  // namespace oxlen
