#pragma once

// How the live screens choose, number and label channels: the channels of a selection, the saved
// lists that hold channels, unique channel numbers, labels without their decoration, the quality
// tag of a name, the programme running at a time and the next one, and the guide's clock. Pure.

#include "core/models/media.h"
#include "core/models/saved_list.h"
#include "core/services/guide/tv_guide.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace oxlen {

struct TvChannel {
    QString id;
    QString name;    // as displayed
    int number = 0;  // 0: none
    QString logoUrl;

    bool operator==(const TvChannel&) const = default;
};

struct TvTrackOption {
    QString label;
    QString subtitle;  // "": none
    bool selected = false;
    std::function<void()> onSelect;
};

// Selection keys: none is every channel, NUL "fav" My list, NUL "list:" + id a saved list, any
// other text a live group.
QString tvFavoritesKey();
QString tvExtraListKey(const QString& listId);

MediaList tvLiveChannelsOf(const MediaList& live, const QStringList& ids, const std::optional<QString>& key);
std::optional<QString> tvExtraListIdOf(const std::optional<QString>& key);
std::vector<std::pair<MediaList, SavedList>> tvLiveExtraLists(const MediaList& live,
                                                              const std::vector<SavedList>& lists);
QHash<QString, int> tvChannelNumbers(const MediaList& items);
QString tvDisplayLabel(const QString& label);
// "4K", "UHD", "FHD", "HD", "SD" or none.
std::optional<QString> desktopChannelQuality(const QString& name);
const TvProgram* tvProgramAt(const TvPrograms* programs, const QDateTime& t);
const TvProgram* tvProgramAfter(const TvPrograms* programs, const QDateTime& t);
// "HH:mm" of the local time.
QString formatTvClock(const QDateTime& t);

}  // namespace oxlen
