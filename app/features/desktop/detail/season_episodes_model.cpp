/*
 * Serves one season's episodes to QML as a flat list of ready-made rows. The values arrive worked
 * out through setRows(), which chooses between a full reset and signals for single rows, and
 * data() only reads them back by role. A row's episode must not be null, because its id and image
 * are read from it on demand.
 */
#include "features/desktop/detail/season_episodes_model.h"

namespace oxlen {

int SeasonEpisodesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SeasonEpisodesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const SeasonEpisodeRow& row = rows_[std::size_t(index.row())];
    switch (role) {
        case EpisodeIdRole: return row.episode->id();
        case NumberRole: return row.number;
        case TitleRole: return row.title;
        case DescriptionRole: return row.description;
        case ImageUrlRole: return row.episode->imageUrl();
        case WatchedRole: return row.watched;
        // QML gets a plain number: no progress becomes -1.0, while a stored 0.0 stays 0.0 and
        // still counts as a bar.
        case ProgressRole: return row.progress.value_or(-1.0);
        case SideTextRole: return row.sideText;
        case AccessibleLabelRole: return row.accessibleLabel;
        case ResumeTargetRole: return row.resumeTarget;
        case CanDownloadRole: return row.canDownload;
        default: return {};
    }
}

QHash<int, QByteArray> SeasonEpisodesModel::roleNames() const {
    return {
        {EpisodeIdRole, "episodeId"},       {NumberRole, "number"},          {TitleRole, "title"},
        {DescriptionRole, "description"},   {ImageUrlRole, "imageUrl"},      {WatchedRole, "watched"},
        {ProgressRole, "progress"},         {SideTextRole, "sideText"},      {AccessibleLabelRole, "accessibleLabel"},
        {ResumeTargetRole, "resumeTarget"}, {CanDownloadRole, "canDownload"}};
}

void SeasonEpisodesModel::setRows(std::vector<SeasonEpisodeRow> rows) {
    // Episodes are compared as objects, not by id, so a reloaded list resets the model even with
    // equal ids. The sizes are compared first because std::equal is given no end for rows_ and
    // would read past it.
    const bool sameEpisodes =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const SeasonEpisodeRow& a, const SeasonEpisodeRow& b) { return a.episode == b.episode; });
    if (!sameEpisodes) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        // The row is stored before the signal, as views read it again at once. With 10 episodes
        // and only the third changed, one signal goes out, for row 2.
        rows_[i] = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

}  // namespace oxlen

#include "moc_season_episodes_model.cpp"
