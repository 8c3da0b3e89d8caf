#pragma once

// The "My list" tab of the desktop shell: My list or one of the source's saved lists, split into
// channel cards and posters, with kind tabs that carry counts, two orders, and the row of list
// chips from which lists are chosen, made, renamed and deleted. A saved list that is gone (deleted
// elsewhere, another source) falls back to My list at the next refresh. Tab, order and chosen list
// live as long as the model. Reads everything through the library; writes through its list flows
// and its removal. UI thread only; nothing leaves an invokable.

#include "core/models/media.h"
#include "core/models/saved_list.h"
#include "core/services/catalog/watchlist_cards.h"
#include "features/lists/list_flows.h"
#include "features/lists/watchlist_cards_model.h"
#include "features/lists/watchlist_removal.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class DesktopDialogs;
class LibraryFacade;
class ToastCenter;

class WatchlistPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell for its My list tab")
    Q_PROPERTY(Tab tab READ tab NOTIFY shownChanged)
    Q_PROPERTY(Sort sort READ sort NOTIFY shownChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY shownChanged)
    // { value, label, key, current } per order.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions NOTIFY shownChanged)
    // { name, label, count, selected, accessibleLabel } per tab, in tab order.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY shownChanged)
    // Empty: My list.
    Q_PROPERTY(QString selectedListId READ selectedListId NOTIFY shownChanged)
    Q_PROPERTY(bool savedListShown READ savedListShown NOTIFY shownChanged)
    // { listId (empty for My list), label, selected, key } per list chip; "New list" not included.
    Q_PROPERTY(QVariantList listChips READ listChips NOTIFY shownChanged)
    Q_PROPERTY(bool showListChips READ showListChips NOTIFY shownChanged)
    Q_PROPERTY(bool showNewList READ showNewList NOTIFY shownChanged)
    Q_PROPERTY(QString newListLabel READ newListLabel NOTIFY shownChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY shownChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY shownChanged)
    // The text of a card's list entry.
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY shownChanged)
    Q_PROPERTY(oxlen::WatchlistCardsModel* channels READ channels CONSTANT)
    Q_PROPERTY(oxlen::WatchlistCardsModel* posters READ posters CONSTANT)
public:
    enum class Tab { all, movies, series, channels };
    Q_ENUM(Tab)
    enum class Sort { recent, alphabetic };
    Q_ENUM(Sort)

    struct Parts {
        const AppState& state;
        const AppSession& session;
        LibraryFacade& library;
        const AppTexts& texts;
        ToastCenter& toasts;
        DesktopDialogs& dialogs;
    };
    struct Counts {
        int all = 0;
        int movies = 0;
        int series = 0;
        int channels = 0;
        bool operator==(const Counts&) const = default;
    };

    // Everything in `parts` must outlive this.
    explicit WatchlistPageModel(Parts parts, QObject* parent = nullptr);
    ~WatchlistPageModel() override;

    Tab tab() const { return tab_; }
    Sort sort() const { return sort_; }
    QString sortLabel() const;
    QVariantList sortOptions() const;
    QVariantList tabs() const;
    QString selectedListId() const { return selectedListId_.value_or(QString()); }
    bool savedListShown() const { return selectedListId_.has_value(); }
    QVariantList listChips() const { return shown_.chips; }
    bool showListChips() const { return shown_.showListChips; }
    bool showNewList() const { return shown_.showNewList; }
    QString newListLabel() const;
    bool empty() const { return channels_.count() == 0 && posters_.count() == 0; }
    QString emptyText() const;
    QString removeLabel() const;
    WatchlistCardsModel* channels() { return &channels_; }
    WatchlistCardsModel* posters() { return &posters_; }
    Counts counts() const { return shown_.counts; }
    WatchlistRemoval& removal() { return removal_; }
    ListFlows& flows() { return flows_; }

    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void selectSort(int sort);
    // Empty: My list.
    Q_INVOKABLE void selectList(const QString& listId);
    // The remove control of a card: off the shown list with Undo; nothing while its removal runs.
    Q_INVOKABLE void remove(const QVariant& item);
    // "+ New list": the new list is shown once made.
    Q_INVOKABLE void createList();
    // The saved list's menu: "rename", or "delete" (My list is shown once deleted).
    Q_INVOKABLE void listMenu(const QString& choice);
    // { columns, tileWidth, tileHeight, gap, rowGap } for a page width.
    Q_INVOKABLE QVariantMap posterGrid(double width) const;
    // { perRow, cardWidth, gap } for a page width.
    Q_INVOKABLE QVariantMap channelRow(double width) const;

    // Recomputes what the page shows (also done on every notification of the state).
    void refresh();
    // The last flows started, for tests; finished when none runs.
    QFuture<void> lastRemoval() const { return lastRemoval_; }
    QFuture<void> lastListFlow() const { return lastListFlow_; }

Q_SIGNALS:
    void shownChanged();

private:
    struct Shown {
        Tab tab = Tab::all;
        Sort sort = Sort::recent;
        std::optional<QString> selectedListId;
        QString selectedListName;
        QVariantList chips;
        bool showListChips = false;
        bool showNewList = false;
        Counts counts;
        AppLanguage language = AppLanguage::en;
        bool operator==(const Shown&) const = default;
    };

    Parts parts_;
    ListFlows flows_;
    WatchlistRemoval removal_;
    WatchlistCardsModel channels_;
    WatchlistCardsModel posters_;
    Tab tab_ = Tab::all;
    Sort sort_ = Sort::recent;
    std::optional<QString> selectedListId_;
    Shown shown_;
    QFuture<void> lastRemoval_;
    QFuture<void> lastListFlow_;
};

}  // namespace oxlen
