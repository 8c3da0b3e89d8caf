#pragma once

// The search palette: the visible catalog as it was at opening (and a portal's own hits) grouped
// into channels, movies and series, tabs with counts, a selection moved by the arrow keys, and
// the chosen item. The query follows the field after a pause of 180 ms (at once when emptied). A
// choice made after the source changed (another source, or the same source replaced) is dropped:
// it would play an item of the old catalog. UI thread only.

#include "core/models/media.h"
#include "core/models/ownership_token.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppTexts;
class OneShotTimer;
class StbSearchSource;
class Timers;

using SharedMediaList = std::shared_ptr<const MediaList>;

enum class DesktopSearchTab { all, live, movie, series };

// One line of the result list: a group header or a result row.
struct SearchPaletteEntry {
    MediaItemPtr item;  // null for a header
    DesktopSearchTab tab = DesktopSearchTab::all;
    int count = 0;   // a header's hits
    int index = -1;  // a row's place among the rows shown
};

class SearchPaletteEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the search palette's")
public:
    enum Role {
        HeaderRole = Qt::UserRole + 1,
        TabRole,
        LabelRole,
        CountTextRole,
        TitleRole,
        RichTitleRole,
        MetaRole,
        KindRole,
        BadgeRole,
        ImageRole,
        RowRole,
        SelectedRole,
        IdRole
    };

    SearchPaletteEntries(const AppTexts& texts, QObject* parent);
    void set(std::vector<SearchPaletteEntry> entries, QStringList tokens, bool allTab);
    void setSelected(int row);
    const std::vector<SearchPaletteEntry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const AppTexts& texts_;
    std::vector<SearchPaletteEntry> entries_;
    QStringList tokens_;
    bool allTab_ = true;
    int selected_ = 0;
};

class SearchPaletteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the shell")
    Q_PROPERTY(oxlen::SearchPaletteEntries* entries READ entries CONSTANT)
    Q_PROPERTY(QString tab READ tabName NOTIFY changed)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(int rows READ rows NOTIFY changed)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    // Each { tab, label, count, hasCount } in the order All, Channels, Movies, Series.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(int headers READ headers NOTIFY changed)
public:
    static constexpr int kDebounceMs = 180;
    static constexpr int kRowsPerGroupInAll = 5;
    static constexpr double kHeaderHeight = 36;
    static constexpr double kRowHeight = 56;

    struct Parts {
        const AppTexts& texts;
        Timers& timers;
        // The opening's source; a choice is dropped once this no longer holds.
        std::function<bool(const OwnershipToken&)> stillOwns;
        std::function<void()> countSearch;  // one use of search
    };

    // `items`: the visible catalog at opening; `remote`: the portal's hits, or null.
    SearchPaletteModel(Parts parts, SharedMediaList items, StbSearchSource* remote, OwnershipToken token,
                       QObject* parent = nullptr);
    ~SearchPaletteModel() override;

    SearchPaletteEntries* entries() { return &entries_; }
    QString tabName() const;
    int selected() const { return selected_; }
    int rows() const;
    int headers() const;
    bool hasQuery() const;
    QVariantList tabs() const;

    // The groups of the query in effect: channels, movies, series (and episodes).
    const std::array<MediaList, 3>& groups();

    Q_INVOKABLE void textChanged(const QString& text);
    Q_INVOKABLE void setTab(const QString& tab);
    // A key of the palette; true when the palette handled it.
    Q_INVOKABLE bool key(int key, bool autoRepeat);
    Q_INVOKABLE void hover(int row);
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void close();
    // The scroll offset that shows `row`, or the offset given when it shows already.
    Q_INVOKABLE double reveal(int row, double offset, double viewport) const;

Q_SIGNALS:
    void changed();
    // The list jumps to its top (a new query or tab).
    void jumpToTop();
    // Keep the row in view (after a move of the selection).
    void revealRow(int row);
    // The palette closes; `item` is the choice (a MediaItemPtr) or empty.
    void closed(const QVariant& item);

private:
    void rebuild();
    void move(int delta);
    void finish(const MediaItemPtr& item);

    Parts parts_;
    SharedMediaList items_;
    StbSearchSource* remote_;
    OwnershipToken token_;
    SearchPaletteEntries entries_;
    std::unique_ptr<OneShotTimer> debounce_;
    QString query_;
    DesktopSearchTab tab_ = DesktopSearchTab::all;
    int selected_ = 0;
    bool closed_ = false;
    std::optional<QString> lastQuery_;
    SharedMediaList lastRemote_;
    std::array<MediaList, 3> lastGroups_;
};

}  // namespace oxlen
