#pragma once

// The rows of the season a series page shows: per episode its number, texts, watch state and
// whether it is where the user left off. The page hands the rows in; a new list of episodes
// resets the model, the same episodes with other values only change the rows that differ.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace oxlen {

struct SeasonEpisodeRow {
    MediaItemPtr episode;
    int number = 0;
    QString title;
    QString description;
    bool watched = false;
    std::optional<double> progress;
    QString sideText;
    QString accessibleLabel;
    bool resumeTarget = false;
    bool canDownload = false;
    bool operator==(const SeasonEpisodeRow&) const = default;
};

class SeasonEpisodesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the series page")
public:
    enum Role {
        EpisodeIdRole = Qt::UserRole + 1,
        NumberRole,
        TitleRole,
        DescriptionRole,
        ImageUrlRole,
        WatchedRole,
        ProgressRole,  // below 0: no bar
        SideTextRole,
        AccessibleLabelRole,
        ResumeTargetRole,
        CanDownloadRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<SeasonEpisodeRow> rows);
    const std::vector<SeasonEpisodeRow>& rows() const { return rows_; }

private:
    std::vector<SeasonEpisodeRow> rows_;
};

}  // namespace oxlen
