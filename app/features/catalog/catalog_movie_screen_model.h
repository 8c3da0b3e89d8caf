#pragma once

// The compact screen of a movie or an episode (or any item opened outside the desktop shell's
// pages): its header, Watch or Continue with Start over while a position is saved, the My list
// toggle, the download offer and the details block. The details are asked for once, when the
// screen is made; a result that comes after the screen went is dropped. UI thread only.

#include "core/models/media.h"
#include "features/catalog/catalog_detail_texts.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class DesktopDialogs;
class DownloadButtonModel;
class DownloadsFacade;
class LibraryFacade;
class ListFlows;
class PlayerPages;
class Timers;
class ToastCenter;

// What both compact detail screens are made with.
struct CatalogDetailServices {
    const AppState& state;
    const AppSession& session;
    LibraryFacade& library;
    PlayerPages& player;
    ListFlows& lists;
    ToastCenter& toasts;
    const AppTexts& texts;
    // The download buttons' parts; without any of them the screens offer no download.
    DownloadsFacade* downloads = nullptr;
    DesktopDialogs* dialogs = nullptr;
    Timers* timers = nullptr;
};

// A download button for `item` over `services`, or null when the services have no downloads.
std::unique_ptr<DownloadButtonModel> makeCatalogDownloadButton(const CatalogDetailServices& services, MediaItemPtr item,
                                                               QObject* parent = nullptr);

class CatalogMovieScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the catalog's openers")
    // Which screen shows the model: "movie".
    Q_PROPERTY(QString screen READ screen CONSTANT)
    Q_PROPERTY(QString itemId READ itemId CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl CONSTANT)
    Q_PROPERTY(bool live READ live CONSTANT)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText CONSTANT)
    Q_PROPERTY(bool detailsLoading READ detailsLoading NOTIFY changed)
    Q_PROPERTY(bool hasDetailsInfo READ hasDetailsInfo NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QVariantList credits READ credits NOTIFY changed)
    Q_PROPERTY(bool canPlay READ canPlay CONSTANT)
    Q_PROPERTY(bool hasPosition READ hasPosition NOTIFY changed)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY changed)
    Q_PROPERTY(bool inWatchlist READ inWatchlist NOTIFY changed)
    Q_PROPERTY(QString listLabel READ listLabel NOTIFY changed)
    Q_PROPERTY(bool canDownload READ canDownload CONSTANT)
    // Null when the screen offers no download.
    Q_PROPERTY(oxlen::DownloadButtonModel* download READ download CONSTANT)
    Q_PROPERTY(QVariant item READ itemValue CONSTANT)
public:
    CatalogMovieScreenModel(CatalogDetailServices services, MediaItemPtr item, QObject* parent = nullptr);
    ~CatalogMovieScreenModel() override;

    const MediaItemPtr& item() const { return item_; }
    QVariant itemValue() const { return QVariant::fromValue(item_); }
    static QString screen() { return QStringLiteral("movie"); }
    QString itemId() const { return item_->id(); }
    QString title() const;
    QString imageUrl() const { return item_->imageUrl(); }
    bool live() const { return item_->kind() == MediaKind::live; }
    QString meta() const;
    QString ratingText() const { return catalogRatingText(*item_); }
    bool detailsLoading() const { return detailsLoading_; }
    bool hasDetailsInfo() const { return !detailsLoading_ && hasCatalogDetailsInfo(*item_, details_); }
    QString description() const { return catalogDescription(*item_, details_); }
    QVariantList credits() const;
    bool canPlay() const { return item_->isPlayable(); }
    // Never for a live item, whatever is stored for it.
    qint64 position() const { return watch_.position; }
    bool hasPosition() const { return watch_.position > 0; }
    QString playLabel() const;
    bool inWatchlist() const { return watch_.inWatchlist; }
    QString listLabel() const;
    bool canDownload() const;
    DownloadButtonModel* download() const { return download_.get(); }

    // Watch, or Continue at the saved position.
    Q_INVOKABLE void play();
    Q_INVOKABLE void startOver();
    Q_INVOKABLE void toggleList();

Q_SIGNALS:
    void changed();

private:
    struct Watch {
        qint64 position = 0;
        bool inWatchlist = false;
        bool operator==(const Watch&) const = default;
    };
    Watch readWatch() const;
    void open(bool resume, bool restart);

    CatalogDetailServices services_;
    MediaItemPtr item_;
    OptionalDetails details_;
    bool detailsLoading_ = true;
    Watch watch_;
    std::unique_ptr<DownloadButtonModel> download_;
};

}  // namespace oxlen
