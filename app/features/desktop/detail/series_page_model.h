#pragma once

// The desktop page of one series: its episodes and details requested once (the episodes again by
// "Try again", each request tied to the source and generation of its moment), the episode to
// continue, the season shown (the user's choice while it exists, else the target's), the rows of
// that season, and the launches of an episode with the whole list. Seasons and row numbers come
// from one grouping per episode list and the target from a cache, so a notification costs the
// rows of one season. UI thread only.

#include "core/models/media.h"
#include "core/services/library/series_resume_target.h"
#include "core/services/xtream/xtream_details.h"
#include "features/desktop/detail/detail_header_values.h"
#include "features/desktop/detail/detail_page_parts.h"
#include "features/desktop/detail/download_button_model.h"
#include "features/desktop/detail/season_episodes_model.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <memory>
#include <optional>

namespace oxlen {

class SeriesPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell for a series' page")
    Q_PROPERTY(QVariant item READ itemValue CONSTANT)
    Q_PROPERTY(QString itemId READ itemId CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int titlePixelSize READ titlePixelSize NOTIFY changed)
    Q_PROPERTY(int titleLetterSpacing READ titleLetterSpacing NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(QString rating READ rating NOTIFY changed)
    Q_PROPERTY(QString quality READ quality NOTIFY changed)
    Q_PROPERTY(QString eyebrow READ eyebrow NOTIFY changed)
    Q_PROPERTY(QStringList meta READ meta NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QVariantList credits READ credits NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(Episodes episodes READ episodes NOTIFY changed)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY changed)
    Q_PROPERTY(bool targetResumed READ targetResumed NOTIFY changed)
    Q_PROPERTY(QString ctaLabel READ ctaLabel NOTIFY changed)
    Q_PROPERTY(bool inList READ inList NOTIFY changed)
    // { number, label, selected } maps, ascending.
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY changed)
    Q_PROPERTY(int selectedSeason READ selectedSeason NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(oxlen::SeasonEpisodesModel* rows READ rows CONSTANT)
public:
    enum class Episodes { Loading, Failed, Empty, Ready };
    Q_ENUM(Episodes)

    SeriesPageModel(DetailPageParts parts, MediaItemPtr item, QObject* parent = nullptr);
    ~SeriesPageModel() override;

    QVariant itemValue() const;
    QString itemId() const { return item_->id(); }
    QString name() const { return shown_.header.name; }
    QString title() const { return shown_.header.title; }
    int titlePixelSize() const { return shown_.header.titleStyle.pixelSize; }
    int titleLetterSpacing() const { return shown_.header.titleStyle.letterSpacing; }
    QString imageUrl() const { return item_->imageUrl(); }
    QString rating() const { return shown_.header.rating; }
    QString quality() const { return shown_.header.quality; }
    QString eyebrow() const { return shown_.eyebrow; }
    QStringList meta() const { return shown_.meta; }
    QString description() const { return shown_.description; }
    QVariantList credits() const { return shown_.credits; }
    bool loading() const { return shown_.loading; }
    Episodes episodes() const { return shown_.episodes; }
    bool hasTarget() const { return shown_.target != nullptr; }
    bool targetResumed() const { return shown_.targetResumed; }
    QString ctaLabel() const { return shown_.ctaLabel; }
    bool inList() const { return shown_.inList; }
    QVariantList seasons() const { return shown_.seasons; }
    int selectedSeason() const { return season_.value_or(0); }
    QString progressText() const { return shown_.progressText; }
    SeasonEpisodesModel* rows() { return &rows_; }

    MediaItemPtr targetEpisode() const { return shown_.target; }

    // The episodes again, tied to the source and generation active now.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void selectSeason(int season);
    // The main button: the target, resumed when it is in progress.
    Q_INVOKABLE void playTarget();
    // A row of the shown season, with the player's own resume rule.
    Q_INVOKABLE void openEpisode(int row);
    Q_INVOKABLE void toggleList();
    // The download button of a row's episode (the page keeps it).
    Q_INVOKABLE oxlen::DownloadButtonModel* downloadButton(const QString& episodeId);

Q_SIGNALS:
    void changed();

private:
    struct Shown {
        DetailHeaderValues header;
        QString eyebrow;
        QStringList meta;
        QString description;
        QVariantList credits;
        bool loading = false;
        Episodes episodes = Episodes::Loading;
        MediaItemPtr target;
        bool targetResumed = false;
        QString ctaLabel;
        bool inList = false;
        QVariantList seasons;
        QString progressText;
        bool operator==(const Shown&) const = default;
    };

    void loadEpisodes();
    void rebuild();
    void launch(const MediaItemPtr& episode, PlayerStartMode mode);

    DetailPageParts parts_;
    MediaItemPtr item_;
    std::optional<XtreamDetails> details_;
    bool detailsPending_ = false;

    // The episode request: its ticket, the source it was made for and its outcome.
    quint64 episodesTicket_ = 0;
    std::optional<QString> loadedProfileId_;
    int loadedGeneration_ = 0;
    bool episodesPending_ = true;
    bool episodesFailed_ = false;
    std::shared_ptr<const MediaList> episodes_;
    // One grouping per list object.
    std::shared_ptr<const MediaList> groupedFor_;
    std::unique_ptr<EpisodeGroups> groups_;
    SeriesResumeTargetCache targetCache_;

    std::optional<int> season_;
    Shown shown_;
    SeasonEpisodesModel rows_;
    std::map<QString, std::unique_ptr<DownloadButtonModel>> downloadButtons_;
};

}  // namespace oxlen
