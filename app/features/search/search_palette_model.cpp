/*
 * Turns the query text into a flat list of group headers and result rows, and moves a selection
 * over it. Changes of text, tab or portal hits run through rebuild(), which takes the cached hits
 * of groups(), lays out the entries and hands them to the list model. The selection counts result
 * rows only, so its indexes differ from model rows. A choice or a close ends in finish(), which
 * emits the outcome once.
 */
#include "features/search/search_palette_model.h"

#include "features/desktop/desktop_page_stack.h"  // the item's metatype

#include "core/services/catalog/parallel_search.h"
#include "core/services/catalog/remote_search.h"
#include "core/services/catalog/search_highlight.h"
#include "core/services/catalog/search_text.h"
#include "core/services/stalker/stb_search_source.h"
#include "core/util/guarded.h"
#include "core/util/timers.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"

#include <QVariantMap>

#include <algorithm>

namespace oxlen {

namespace {

// The names are what setTab() accepts and TabRole returns. tabs() reads its counts by position in
// this table, so the order here and in its counts array must stay the same.
constexpr std::pair<DesktopSearchTab, const char16_t*> kTabNames[] = {{DesktopSearchTab::all, u"all"},
                                                                      {DesktopSearchTab::live, u"live"},
                                                                      {DesktopSearchTab::movie, u"movie"},
                                                                      {DesktopSearchTab::series, u"series"}};

QString nameOf(DesktopSearchTab tab) {
    for (const auto& [t, name] : kTabNames)
        if (t == tab) return QString::fromUtf16(name);
    return {};
}

QString tabLabel(const AppLocalizations& l10n, DesktopSearchTab tab) {
    switch (tab) {
        case DesktopSearchTab::all: return l10n.filterAll();
        case DesktopSearchTab::live: return l10n.channels();
        case DesktopSearchTab::movie: return l10n.tabMovies();
        case DesktopSearchTab::series: return l10n.tabSeries();
    }
    return {};
}

QString groupLabelOf(const AppLocalizations& l10n, const MediaItem& item) {
    // A group of blanks only counts as none and gets the label for other.
    const QString group = item.group().trimmed();
    return group.isEmpty() ? l10n.groupOther() : displayGroup(l10n, group);
}

QString titleOf(const AppLocalizations& l10n, const MediaItem& item) {
    const QString name = displayName(l10n, item.name());
    return name.isEmpty() ? l10n.itemUnnamed() : name;
}

}  // namespace

// ---- The entries ----

SearchPaletteEntries::SearchPaletteEntries(const AppTexts& texts, QObject* parent)
    : QAbstractListModel(parent), texts_(texts) {}

// The tokens and the tab flag change within the same reset as the entries, because data() combines
// them for highlights and header counts. The selection is left as it was; rebuild() sets it
// afterwards.
void SearchPaletteEntries::set(std::vector<SearchPaletteEntry> entries, QStringList tokens, bool allTab) {
    beginResetModel();
    entries_ = std::move(entries);
    tokens_ = std::move(tokens);
    allTab_ = allTab;
    endResetModel();
}

void SearchPaletteEntries::setSelected(int row) {
    if (row == selected_) return;
    const int old = std::exchange(selected_, row);
    // Headers push result rows down, so the index is searched for and not used as a model row:
    // with a header and five channels first, index 5 is at model row 7, after the second header.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].index == old || entries_[i].index == row) {
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at, {SelectedRole});
        }
}

int SearchPaletteEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant SearchPaletteEntries::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || size_t(index.row()) >= entries_.size()) return {};
    const SearchPaletteEntry& e = entries_[size_t(index.row())];
    const AppLocalizations& l10n = texts_.localizations();
    switch (role) {
        case HeaderRole: return !e.item;
        case TabRole: return nameOf(e.tab);
        case RowRole: return e.index;
        case SelectedRole: return e.item && e.index == selected_;
        default: break;
    }
    // Headers end in this branch, so the code below it can dereference the item.
    if (!e.item) {
        switch (role) {
            case LabelRole:
                return upperForLocale(e.tab == DesktopSearchTab::live ? l10n.channels() : tabLabel(l10n, e.tab),
                                      l10n.localeName());
            case CountTextRole: return allTab_ ? l10n.searchResultCountAll(e.count) : l10n.searchResultCount(e.count);
            default: return {};
        }
    }
    const MediaItem& item = *e.item;
    switch (role) {
        case TitleRole: return titleOf(l10n, item);
        // The highlight is computed on the displayed title, including the label of an unnamed
        // item, so it marks the same text that TitleRole returns.
        case RichTitleRole: return desktopHighlightRichText(desktopHighlight(titleOf(l10n, item), tokens_), "#FF78AA");
        case MetaRole: {
            if (item.kind() == MediaKind::live) return groupLabelOf(l10n, item);
            QStringList parts;
            // Year 1999 and genre Drama give "1999 · Drama"; one alone stands without the dot, and
            // with neither the group label is used.
            if (const QString y = item.year(); !y.isEmpty()) parts << y;
            if (const QString g = item.genre(); !g.isEmpty()) parts << g;
            return parts.isEmpty() ? groupLabelOf(l10n, item) : parts.join(QStringLiteral(" · "));
        }
        case KindRole: return item.kind() == MediaKind::live ? QStringLiteral("live") : QStringLiteral("vod");
        case BadgeRole:
            return item.kind() == MediaKind::live    ? l10n.badgeLive()
                   : item.kind() == MediaKind::movie ? l10n.kindMovie()
                                                     : l10n.kindSeries();
        case ImageRole: return item.imageUrl();
        case IdRole: return item.id();
        default: return {};
    }
}

QHash<int, QByteArray> SearchPaletteEntries::roleNames() const {
    return {{HeaderRole, "header"}, {TabRole, "tab"},
            {LabelRole, "label"},   {CountTextRole, "countText"},
            {TitleRole, "title"},   {RichTitleRole, "richTitle"},
            {MetaRole, "meta"},     {KindRole, "kind"},
            {BadgeRole, "badge"},   {ImageRole, "imageUrl"},
            {RowRole, "row"},       {SelectedRole, "selected"},
            {IdRole, "itemId"}};
}

// ---- The palette ----

SearchPaletteModel::SearchPaletteModel(Parts parts, SharedMediaList items, StbSearchSource* remote,
                                       OwnershipToken token, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      items_(items ? std::move(items) : std::make_shared<const MediaList>()),
      remote_(remote),
      token_(std::move(token)),
      entries_(parts_.texts, this),
      debounce_(parts_.timers.oneShot()) {
    if (remote_) {
        // Portal pages arrive with the controller's notifications.
        const QMetaObject::Connection c = remote_->addListener([this] { guarded([this] { rebuild(); }); });
        // QObject's destructor emits destroyed when this class's members are already gone, so the
        // lambda keeps its own copies. The remote source must outlive the palette, since it is
        // called here.
        connect(this, &QObject::destroyed, [remote = remote_, c] { remote->removeListener(c); });
    }
    rebuild();
}

SearchPaletteModel::~SearchPaletteModel() {
    // An armed commit uses this object, so it must not fire once the palette is being destroyed.
    debounce_->disarm();
}

QString SearchPaletteModel::tabName() const {
    return nameOf(tab_);
}

bool SearchPaletteModel::hasQuery() const {
    // Looks at the query in effect: text still waiting for the pause does not count, nor does text
    // that normalises to nothing.
    return !normalizeForSearch(query_).isEmpty();
}

int SearchPaletteModel::rows() const {
    return int(std::count_if(entries_.entries().begin(), entries_.entries().end(),
                             [](const SearchPaletteEntry& e) { return e.item != nullptr; }));
}

int SearchPaletteModel::headers() const {
    return int(entries_.entries().size()) - rows();
}

// Matches the catalog, merges in the portal's hits and splits the result by kind, keeping the
// merged order within each group. The result is cached by normalised query and remote list
// pointer, so tabs() and a change of tab need no new search. The reference points into that cache,
// which a later call with a new query or list overwrites.
const std::array<MediaList, 3>& SearchPaletteModel::groups() {
    static const std::array<MediaList, 3> kNone;
    const QString q = normalizeForSearch(query_);
    if (q.isEmpty()) return kNone;
    const SharedMediaList remote = remote_ ? remote_->resultsFor(query_.trimmed()) : nullptr;
    if (lastQuery_ == q && lastRemote_ == remote) return lastGroups_;
    // New portal hits for the same query search again but are not counted. Emptying the field
    // leaves lastQuery_ alone, so typing the same query again straight after is not counted
    // either.
    if (lastQuery_ != q && parts_.countSearch) parts_.countSearch();

    const QStringList tokens = searchTokens(q);
    const AppLocalizations& l10n = parts_.texts.localizations();
    MediaList local = matchingItems(l10n, *items_, tokens);
    static const MediaList kNoRemote;
    MediaList merged = mergeRemoteResults(std::move(local), remote ? *remote : kNoRemote);
    std::array<MediaList, 3> out;
    for (MediaItemPtr& item : merged) {
        switch (item->kind()) {
            case MediaKind::live: out[0].push_back(std::move(item)); break;
            case MediaKind::movie: out[1].push_back(std::move(item)); break;
            case MediaKind::series:
            case MediaKind::episode: out[2].push_back(std::move(item)); break;
        }
    }
    lastQuery_ = q;
    lastRemote_ = remote;
    lastGroups_ = std::move(out);
    return lastGroups_;
}

QVariantList SearchPaletteModel::tabs() const {
    // groups() may refill its cache, so this const getter cannot call it without the cast.
    auto* self = const_cast<SearchPaletteModel*>(this);
    const std::array<MediaList, 3>& g = self->groups();
    const bool counted = hasQuery();
    const AppLocalizations& l10n = parts_.texts.localizations();
    const int counts[] = {int(g[0].size() + g[1].size() + g[2].size()), int(g[0].size()), int(g[1].size()),
                          int(g[2].size())};
    QVariantList out;
    int i = 0;
    for (const auto& [tab, name] : kTabNames) {
        out << QVariantMap{{QStringLiteral("tab"), QString::fromUtf16(name)},
                           {QStringLiteral("label"), tabLabel(l10n, tab)},
                           {QStringLiteral("count"), counts[i++]},
                           {QStringLiteral("hasCount"), counted},
                           {QStringLiteral("selected"), tab == tab_}};
    }
    return out;
}

// Lays out a header and its rows for each group that has hits and belongs to the tab. With 12
// channels and 3 movies, the All tab gets a header counting 12 with rows 0 to 4, then a header
// counting 3 with rows 5 to 7.
void SearchPaletteModel::rebuild() {
    const std::array<MediaList, 3>& g = groups();
    const DesktopSearchTab groupTabs[] = {DesktopSearchTab::live, DesktopSearchTab::movie, DesktopSearchTab::series};
    std::vector<SearchPaletteEntry> out;
    int index = 0;
    for (int i = 0; i < 3; ++i) {
        if (g[size_t(i)].empty() || (tab_ != DesktopSearchTab::all && tab_ != groupTabs[i])) continue;
        out.push_back({nullptr, groupTabs[i], int(g[size_t(i)].size()), -1});
        const size_t shown = tab_ == DesktopSearchTab::all ? std::min(g[size_t(i)].size(), size_t(kRowsPerGroupInAll))
                                                           : g[size_t(i)].size();
        for (size_t k = 0; k < shown; ++k) out.push_back({g[size_t(i)][k], groupTabs[i], 0, index++});
    }
    entries_.set(std::move(out), searchTokens(normalizeForSearch(query_)), tab_ == DesktopSearchTab::all);
    // Comes after set(), because it looks up the lines to refresh in the new entries.
    entries_.setSelected(selected_);
    Q_EMIT changed();
}

void SearchPaletteModel::textChanged(const QString& text) {
    guarded([&] {
        // Each edit drops the commit still waiting, so typing restarts the pause and an older text
        // cannot come back after the field was emptied.
        debounce_->disarm();
        // The text is captured by value, as the commit may run after this call has returned. Until
        // then the former query and its results stay.
        const auto commit = [this, text] {
            query_ = text;
            selected_ = 0;
            rebuild();
            Q_EMIT jumpToTop();
        };
        if (normalizeForSearch(text).isEmpty())
            commit();
        else
            debounce_->arm(kDebounceMs, [commit] { guarded(commit); });
    });
}

void SearchPaletteModel::setTab(const QString& tab) {
    guarded([&] {
        for (const auto& [t, name] : kTabNames) {
            // An unknown name matches nothing and leaves the tab as it is.
            if (tab != QStringView(name)) continue;
            tab_ = t;
            selected_ = 0;
            rebuild();
            Q_EMIT jumpToTop();
        }
    });
}

void SearchPaletteModel::move(int delta) {
    const int n = rows();
    if (n == 0) return;
    // The selection stops at both ends. It can also lie past the end after a rebuild with fewer
    // hits: with 3 rows, selection 7 and delta -1 give row 2.
    selected_ = std::clamp(selected_ + delta, 0, n - 1);
    entries_.setSelected(selected_);
    Q_EMIT changed();
    Q_EMIT revealRow(selected_);
}

bool SearchPaletteModel::key(int key, bool autoRepeat) {
    bool handled = false;
    guarded([&] {
        switch (key) {
            case Qt::Key_Escape:
                if (!autoRepeat) close();
                handled = true;
                return;
            case Qt::Key_Down:
                move(1);
                handled = true;
                return;
            case Qt::Key_Up:
                move(-1);
                handled = true;
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter: {
                handled = true;
                const int n = rows();
                // The key stays handled even when a held key or an empty list means that nothing
                // is chosen.
                if (autoRepeat || n == 0) return;
                choose(std::clamp(selected_, 0, n - 1));
                return;
            }
            default: return;
        }
    });
    return handled;
}

void SearchPaletteModel::hover(int row) {
    guarded([&] {
        // Unlike move(), a valid hover emits no revealRow(), so it asks for no scrolling.
        if (row == selected_ || row < 0 || row >= rows()) return;
        selected_ = row;
        entries_.setSelected(row);
        Q_EMIT changed();
    });
}

void SearchPaletteModel::choose(int row) {
    guarded([&] {
        // An index without a row chooses nothing, and the palette stays open.
        for (const SearchPaletteEntry& e : entries_.entries())
            if (e.item && e.index == row) return finish(e.item);
    });
}

void SearchPaletteModel::close() {
    guarded([&] { finish(nullptr); });
}

void SearchPaletteModel::finish(const MediaItemPtr& item) {
    // The first choice or close wins; later ones emit nothing.
    if (closed_) return;
    closed_ = true;
    debounce_->disarm();
    // The catalog of the opening is gone: its item would play in, and write its watch state into,
    // the source that replaced it.
    const bool current = !parts_.stillOwns || parts_.stillOwns(token_);
    // A dropped choice still closes the palette, with an empty value. Without a stillOwns callback
    // the item is passed on unchecked.
    Q_EMIT closed(item && current ? QVariant::fromValue(item) : QVariant());
}

// Adds up the heights above the row. After a header, five rows and a second header, row 5 starts
// at 36 + 5 * 56 + 36 = 352 and ends at 408, so offset 0 with a viewport of 400 becomes 8.
double SearchPaletteModel::reveal(int row, double offset, double viewport) const {
    double top = 0;
    for (const SearchPaletteEntry& e : entries_.entries()) {
        if (e.item && e.index == row) break;
        top += e.item ? kRowHeight : kHeaderHeight;
    }
    // Scrolling up stops at the row's own top, so the header above it can stay out of view: row 0
    // gives 36, not 0.
    if (top < offset) return top;
    if (top + kRowHeight > offset + viewport) return top + kRowHeight - viewport;
    return offset;
}

}  // namespace oxlen

#include "moc_search_palette_model.cpp"
