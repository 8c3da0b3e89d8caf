#pragma once

// The desktop page of one movie: its details requested once, the header's texts, Watch or Resume
// and Start over with the progress track and note, My list, the fact tiles and up to six movies
// of the same category (worked out again only for a new movie list). It writes nothing itself:
// the player, the list flows and the download button do. UI thread only.

#include "core/models/media.h"
#include "core/services/xtream/xtream_details.h"
#include "features/desktop/detail/detail_header_values.h"
#include "features/desktop/detail/detail_page_parts.h"
#include "features/desktop/detail/download_button_model.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

namespace oxlen {

class MoviePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell for a movie's page")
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
    // { label, value } maps.
    Q_PROPERTY(QVariantList credits READ credits NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool playable READ playable NOTIFY changed)
    Q_PROPERTY(bool inList READ inList NOTIFY changed)
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    // { label, upperLabel, value, accessibleName } maps.
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
    // { id, title, imageUrl, inList, item } maps, at most six.
    Q_PROPERTY(QVariantList similar READ similarValues NOTIFY changed)
    Q_PROPERTY(oxlen::DownloadButtonModel* download READ download CONSTANT)
public:
    static constexpr int kSimilarSlots = 6;

    MoviePageModel(DetailPageParts parts, MediaItemPtr item, QObject* parent = nullptr);
    ~MoviePageModel() override;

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
    bool started() const { return shown_.started; }
    bool playable() const { return shown_.playable; }
    bool inList() const { return shown_.inList; }
    bool hasTrack() const { return shown_.hasTrack; }
    double progress() const { return shown_.progress; }
    QString note() const { return shown_.note; }
    QVariantList facts() const { return shown_.facts; }
    QVariantList similarValues() const { return shown_.similar; }
    DownloadButtonModel* download() const { return download_.get(); }

    // The same-category movies as items, for the tests and the view.
    const MediaList& similarItems() const { return similar_; }

    // A PlayerPages::StartMode.
    Q_INVOKABLE void play(int startMode);
    Q_INVOKABLE void toggleList();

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
        bool started = false;
        bool playable = false;
        bool inList = false;
        bool hasTrack = false;
        double progress = 0;
        QString note;
        QVariantList facts;
        QVariantList similar;
        bool operator==(const Shown&) const = default;
    };

    void rebuild();
    Shown compute();
    const MediaList& similarOf();

    DetailPageParts parts_;
    MediaItemPtr item_;
    QFuture<std::optional<XtreamDetails>> detailsRequest_;
    std::optional<XtreamDetails> details_;
    bool detailsPending_ = false;
    std::shared_ptr<const MediaList> similarSource_;
    bool similarComputed_ = false;
    MediaList similar_;
    Shown shown_;
    std::unique_ptr<DownloadButtonModel> download_;
};

}  // namespace oxlen
