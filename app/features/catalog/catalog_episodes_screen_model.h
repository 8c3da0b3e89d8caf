#pragma once

// The compact screen of a series: its episodes loaded when the screen is made (and again by "Try
// again"), the season shown (the resume target's, else the lowest; kept while it exists), the
// play-series button for the resume target, the episode rows of the season, My list and the About
// sheet's details. An episode plays with the whole list, only while the source and its generation
// are those of the load. Grouping runs once per episode list, the resume target only when its
// inputs change. UI thread only.

#include "core/models/media.h"
#include "core/services/library/series_resume_target.h"
#include "features/catalog/catalog_detail_texts.h"
#include "features/catalog/catalog_movie_screen_model.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <memory>
#include <optional>

namespace oxlen {

class CatalogEpisodesScreenModel;

// The rows of the season shown; their watch state is read when a role is asked for.
class CatalogEpisodeRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the series screen's")
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        NumberRole,
        ImageRole,
        DurationTextRole,
        ResumeTargetRole,
        WatchedRole,
        InProgressRole,
        ProgressRole,      // 0..1, or -1 without a duration
        PositionTextRole,  // the position as m:ss when there is no duration to draw a bar against
        CanDownloadRole,
    };

    explicit CatalogEpisodeRows(const CatalogEpisodesScreenModel& screen);
    void set(MediaList rows);
    // The watch state changed: every row reads again.
    void refresh();
    const MediaList& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const CatalogEpisodesScreenModel& screen_;
    MediaList rows_;
};

class CatalogEpisodesScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the catalog's openers")
    // Which screen shows the model: "series".
    Q_PROPERTY(QString screen READ screen CONSTANT)
    Q_PROPERTY(QString itemId READ itemId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY changed)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY changed)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    // Raised each time the season was chosen for the user: the strip shows its chip in the middle.
    Q_PROPERTY(int revealSerial READ revealSerial NOTIFY changed)
    Q_PROPERTY(oxlen::CatalogEpisodeRows* rows READ rows CONSTANT)
    Q_PROPERTY(bool inWatchlist READ inWatchlist NOTIFY changed)
    Q_PROPERTY(QString listLabel READ listLabel NOTIFY changed)
    // Shown while the details load (disabled) and afterwards when there is something to tell.
    Q_PROPERTY(bool aboutShown READ aboutShown NOTIFY changed)
    Q_PROPERTY(bool aboutEnabled READ aboutEnabled NOTIFY changed)
    Q_PROPERTY(bool detailsLoading READ detailsLoading NOTIFY changed)
    Q_PROPERTY(bool hasDetailsInfo READ hasDetailsInfo NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QVariantList credits READ credits NOTIFY changed)
public:
    enum class Body { Loading, Failed, Empty, Episodes };
    Q_ENUM(Body)

    CatalogEpisodesScreenModel(CatalogDetailServices services, MediaItemPtr series, QObject* parent = nullptr);
    ~CatalogEpisodesScreenModel() override;

    const MediaItemPtr& item() const { return series_; }
    static QString screen() { return QStringLiteral("series"); }
    QString itemId() const { return series_->id(); }
    QString title() const;
    QString imageUrl() const { return series_->imageUrl(); }
    QString meta() const;
    QString ratingText() const { return catalogRatingText(*series_); }
    Body body() const;
    bool hasTarget() const { return target_ != nullptr; }
    const SeriesResumeTargetPtr& target() const { return target_; }
    QString playLabel() const;
    QVariantList seasons() const;
    std::optional<int> selectedSeason() const { return season_; }
    int selectedIndex() const;
    int revealSerial() const { return revealSerial_; }
    CatalogEpisodeRows* rows() { return &rows_; }
    bool inWatchlist() const { return inWatchlist_; }
    QString listLabel() const;
    bool aboutShown() const { return detailsLoading_ || hasDetailsInfo(); }
    bool aboutEnabled() const { return !detailsLoading_ && hasDetailsInfo(); }
    bool detailsLoading() const { return detailsLoading_; }
    bool hasDetailsInfo() const { return hasCatalogDetailsInfo(*series_, details_); }
    QString description() const { return catalogDescription(*series_, details_); }
    QVariantList credits() const;

    // What a row shows.
    int numberOf(const MediaItem& episode) const;
    bool isResumeTarget(const MediaItem& episode) const;
    LibraryFacade& library() const { return services_.library; }
    const AppTexts& texts() const { return services_.texts; }

    Q_INVOKABLE void playSeries();
    Q_INVOKABLE void selectSeason(int season);
    Q_INVOKABLE void openEpisode(int row);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleList();
    // The download button of a loaded episode, made on first ask and kept; null when the screen
    // offers no download or the episode is not in the list.
    Q_INVOKABLE oxlen::DownloadButtonModel* downloadButton(const QString& episodeId);

Q_SIGNALS:
    void changed();

private:
    void loadEpisodes();
    // Grouping, target, season and rows again; tells a change.
    void update();
    void openEpisodeItem(const MediaItemPtr& episode, bool resume);

    CatalogDetailServices services_;
    MediaItemPtr series_;
    CatalogEpisodeRows rows_;
    int loadSerial_ = 0;
    bool loading_ = true;
    bool failed_ = false;
    std::shared_ptr<const MediaList> episodes_;
    std::optional<QString> loadedProfileId_;
    int loadedGeneration_ = 0;
    OptionalDetails details_;
    bool detailsLoading_ = true;
    std::shared_ptr<const MediaList> groupedSource_;
    std::unique_ptr<EpisodeGroups> groups_;
    SeriesResumeTargetCache resumeCache_;
    SeriesResumeTargetPtr target_;
    std::optional<int> season_;
    int revealSerial_ = 0;
    bool inWatchlist_ = false;
    std::map<QString, std::unique_ptr<DownloadButtonModel>> downloadButtons_;
};

}  // namespace oxlen
