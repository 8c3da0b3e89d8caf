#pragma once

// What the desktop sidebar shows besides its fixed entries: the recently opened movies and series
// (at most three, with their resume time) and the active source's card with its menu of saved
// sources and "Update now". Told only when the recents (their items and positions) or the active
// source change, although the application notifies far more often. A click on a recent plays
// what it resumes, or opens the item; choosing a source switches to it (and the Home tab shows
// once it did) or refreshes the active one, each failure told as a toast. UI thread only.

#include "features/desktop/desktop_recents.h"
#include "features/home/continue_removal.h"

#include "core/util/selected.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

namespace oxlen {

class AppState;
class AppTexts;
class LibraryFacade;
class SourceOperations;
class ToastCenter;

class DesktopRecentsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, DetailRole, ResumeRole, ImageRole, LabelRole, ResumeItemRole };

    DesktopRecentsModel(const AppTexts& texts, LibraryFacade& library, QObject* parent);

    int count() const { return int(recents_.size()); }
    const QList<DesktopRecent>& recents() const { return recents_; }
    void setRecents(QList<DesktopRecent> recents);
    void textsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QString detail(const DesktopRecent& recent) const;

    const AppTexts& texts_;
    LibraryFacade& library_;
    QList<DesktopRecent> recents_;
};

class DesktopSidebarViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the application's state")
    Q_PROPERTY(oxlen::DesktopRecentsModel* recents READ recents CONSTANT)
    // The continue menu's removal from a recent row: it outlives the row, which goes with it.
    Q_PROPERTY(oxlen::ContinueRemoval* removal READ removal CONSTANT)
    Q_PROPERTY(bool hasSource READ hasSource NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceName READ sourceName NOTIFY sourceChanged)
    // "Xtream", "STB / MAC" or "M3U" (the same in every language).
    Q_PROPERTY(QString sourceKind READ sourceKind NOTIFY sourceChanged)
public:
    struct Parts {
        const AppState& state;
        SourceOperations& sources;
        LibraryFacade& library;
        const AppTexts& texts;
        ToastCenter& toasts;
    };

    // The rows of the source menu are 40 high, its divider 9; it opens this far above the card.
    static constexpr double kMenuRow = 40;
    static constexpr double kMenuDivider = 9;
    // The top edge of the source menu above a card whose top is `cardTop`, with `sources` saved
    // sources and "Update now" when offered, kept between 8 and the overlay's height.
    static double sourceMenuTop(double cardTop, int sources, bool updateOffered, double overlayHeight);

    // Everything in `parts` must outlive this.
    explicit DesktopSidebarViewModel(Parts parts, QObject* parent = nullptr);
    ~DesktopSidebarViewModel() override;

    DesktopRecentsModel* recents() { return &recents_; }
    ContinueRemoval* removal() { return &removal_; }
    bool hasSource() const;
    QString sourceName() const;
    QString sourceKind() const;

    // A refresh is possible now: a source is active, it is not a local file, and no source
    // operation runs.
    bool canRefresh() const;

    // The source menu's entries, each { kind: "source", profileId, name, typeLabel, active } in
    // the stored order, then, unless the active source is a local file, { kind: "update",
    // enabled }.
    Q_INVOKABLE QVariantList sourceMenu() const;
    Q_INVOKABLE double menuTop(double cardTop, double overlayHeight) const;
    // A choice of the menu: an empty id refreshes the active source, the active one does nothing,
    // another is switched to.
    Q_INVOKABLE void chooseSource(const QString& profileId);
    // A click on the recent of that row.
    Q_INVOKABLE void openRecent(int row);

Q_SIGNALS:
    void sourceChanged();
    // A switch succeeded: the Home tab shows.
    void switched();
    // A recent with a resume point: play it with the start mode "resume" (a MediaItemPtr).
    void playRequested(const QVariant& item);
    // A recent without one: open the item (its detail page in the shell; a MediaItemPtr).
    void openRequested(const QVariant& item);

private:
    struct SidebarData {
        QList<DesktopRecent> recents;
        std::optional<QString> profileId, profileName, profileEndpoint;
        int profileType = -1;
        bool operator==(const SidebarData&) const = default;
    };
    SidebarData read() const;
    void dataRead();
    void refreshActive();
    void switchTo(const QString& profileId);

    Parts parts_;
    DesktopRecentsModel recents_;
    ContinueRemoval removal_;
    SidebarData data_;
    std::unique_ptr<Selected<SidebarData>> selected_;
};

}  // namespace oxlen
