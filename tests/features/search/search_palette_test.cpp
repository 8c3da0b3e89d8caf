// The search palette's model: grouping and its cache, the entries of each tab, the selection and
// keys, the pause before a query, where a row is revealed, and a choice made after the source
// changed.
#include "features/search/search_palette_model.h"

#include "core/services/catalog/parallel_search.h"
#include "core/services/catalog/search_text.h"
#include "features/desktop/desktop_page_stack.h"  // the item's metatype
#include "l10n/app_texts.h"

#include "support/items.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

SharedMediaList catalog() {
    MediaList items;
    for (int i = 1; i <= 7; ++i)
        items.push_back(test::channel(QString("c%1").arg(i), {.name = QString("News %1").arg(i)}));
    items.push_back(test::movie("m1", {.name = "News Film"}));
    items.push_back(test::channel("sport", {.name = "Sport", .group = "Sports | News"}));
    items.push_back(test::channel("bn", {.name = "Other", .group = "Breakingnews"}));
    items.push_back(test::series("s1", {.name = "News Show"}));
    items.push_back(test::episode("e1", "s1", {.name = "News Show S01E01"}));
    items.push_back(test::movie("m2", {.name = "Weather"}));
    return std::make_shared<const MediaList>(std::move(items));
}

struct Palette {
    Palette()
        : model({texts, timers, [this](const OwnershipToken& t) { return t == current; }, [this] { ++searches; }},
                catalog(), nullptr, OwnershipToken{1, "src"}) {
        QObject::connect(&model, &SearchPaletteModel::closed, [this](const QVariant& item) {
            closes << (item.isValid() ? item.value<MediaItemPtr>()->id() : QString("none"));
        });
    }
    void query(const QString& text) {
        model.textChanged(text);
        timers.advance(180ms);
    }
    // The entries as "[tab count]" for headers and "id*" for the selected row.
    QStringList shown() {
        QStringList out;
        SearchPaletteEntries* e = model.entries();
        for (int i = 0; i < e->rowCount(); ++i) {
            const QModelIndex at = e->index(i);
            if (e->data(at, SearchPaletteEntries::HeaderRole).toBool())
                out << "[" + e->data(at, SearchPaletteEntries::TabRole).toString() + " " +
                           QString::number(
                               e->data(at, SearchPaletteEntries::CountTextRole).toString().section(' ', 0, 0).toInt()) +
                           "]";
            else
                out << e->data(at, SearchPaletteEntries::IdRole).toString() +
                           (e->data(at, SearchPaletteEntries::SelectedRole).toBool() ? "*" : "");
        }
        return out;
    }

    AppTexts texts;
    test::ManualTimers timers;
    OwnershipToken current{1, "src"};
    int searches = 0;
    QStringList closes;
    SearchPaletteModel model;
};

TEST(SearchPalette, GroupsTheHitsIntoTabs) {
    Palette p;
    EXPECT_TRUE(p.shown().isEmpty()) << "no query: the prompt";
    p.query("news");
    // Five rows per group in All; the group header counts every hit. The token matches a group
    // only at a word start ("Sports | News", not "Breakingnews"); episodes go with the series.
    EXPECT_EQ(p.shown(),
              (QStringList{"[live 8]", "c1*", "c2", "c3", "c4", "c5", "[movie 1]", "m1", "[series 2]", "s1", "e1"}));
    EXPECT_EQ(p.model.rows(), 8);
    const QVariantList tabs = p.model.tabs();
    QList<int> counts;
    for (const QVariant& t : tabs) counts << t.toMap().value("count").toInt();
    EXPECT_EQ(counts, (QList<int>{11, 8, 1, 2}));

    p.model.key(Qt::Key_Down, false);
    p.model.setTab("live");
    EXPECT_EQ(p.model.selected(), 0) << "a tab change selects the first row";
    EXPECT_EQ(p.shown(), (QStringList{"[live 8]", "c1*", "c2", "c3", "c4", "c5", "c6", "c7", "sport"}));
    p.model.setTab("movie");
    p.query("sport");
    EXPECT_TRUE(p.shown().isEmpty()) << "the tab's group is empty while another has hits: no result";
}

TEST(SearchPalette, TheGroupingIsKeptPerQuery) {
    Palette p;
    p.query("news");
    const MediaList* first = &p.model.groups()[0];
    const MediaItemPtr head = p.model.groups()[0].front();
    p.model.setTab("series");
    p.model.setTab("all");
    EXPECT_EQ(p.model.groups()[0].front().get(), head.get());
    EXPECT_EQ(&p.model.groups()[0], first);
    EXPECT_EQ(p.searches, 1) << "the same query is one search";
    p.query("News ");  // the same normalised query
    EXPECT_EQ(p.searches, 1);
    p.query("film");
    EXPECT_EQ(p.searches, 2);
}

TEST(SearchPalette, TheQueryWaitsForAPauseUnlessEmptied) {
    Palette p;
    p.model.textChanged("news");
    p.timers.advance(179ms);
    EXPECT_FALSE(p.model.hasQuery());
    p.timers.advance(1ms);
    EXPECT_TRUE(p.model.hasQuery());
    p.model.textChanged("weather");
    p.model.textChanged("  ");  // emptied: at once, and the pending query is dropped
    EXPECT_FALSE(p.model.hasQuery());
    p.timers.advance(1s);
    EXPECT_FALSE(p.model.hasQuery());
}

TEST(SearchPalette, KeysMoveChooseAndClose) {
    const struct {
        const char* what;
        QList<std::pair<int, bool>> keys;  // key, auto repeat
        QStringList closes;
        int selected;
    } cases[] = {
        {"Enter takes the first row", {{Qt::Key_Return, false}}, {"c1"}, 0},
        {"Down twice, numpad Enter", {{Qt::Key_Down, false}, {Qt::Key_Down, true}, {Qt::Key_Enter, false}}, {"c3"}, 2},
        {"Up stops at the first row", {{Qt::Key_Up, false}, {Qt::Key_Up, true}}, {}, 0},
        {"Down stops at the last row", QList<std::pair<int, bool>>(20, {Qt::Key_Down, true}), {}, 7},
        {"a repeated Enter does nothing", {{Qt::Key_Return, true}}, {}, 0},
        {"Esc closes with nothing", {{Qt::Key_Escape, false}}, {"none"}, 0},
        {"a repeated Esc does nothing", {{Qt::Key_Escape, true}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Palette p;
        p.query("news");
        for (const auto& [key, repeat] : c.keys) EXPECT_TRUE(p.model.key(key, repeat));
        EXPECT_EQ(p.closes, c.closes);
        EXPECT_EQ(p.model.selected(), c.selected);
    }
    Palette none;
    none.query("zzz");
    EXPECT_TRUE(none.model.key(Qt::Key_Return, false));
    EXPECT_TRUE(none.closes.isEmpty()) << "no rows: Enter chooses nothing";
    EXPECT_FALSE(none.model.key(Qt::Key_A, false)) << "typing goes on to the field";
}

TEST(SearchPalette, RevealKeepsTheSelectedRowInView) {
    Palette p;
    p.query("news");
    // Rows 0-4 under the live header (36), the movie header, row 5, the series header, rows 6-7.
    const struct {
        int row;
        double offset;
        double viewport;
        double expected;
    } cases[] = {
        {0, 0, 200, 0},                  // shown
        {0, 50, 200, 36},                // above: its top
        {3, 0, 200, 36 + 4 * 56 - 200},  // below: its bottom at the viewport's bottom
        {5, 0, 1000, 0},
        {6, 0, 200, 36 * 3 + 6 * 56 + 56 - 200},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(p.model.reveal(c.row, c.offset, c.viewport), c.expected) << c.row;
}

TEST(SearchPalette, AChoiceAfterTheSourceChangedIsDropped) {
    Palette p;
    p.query("news");
    p.model.hover(2);
    EXPECT_EQ(p.shown().at(3), "c3*");
    p.current = {2, "src"};  // the same source replaced
    p.model.choose(2);
    EXPECT_EQ(p.closes, QStringList{"none"});
    p.model.choose(1);
    EXPECT_EQ(p.closes, QStringList{"none"}) << "closed once";
}

// A catalog searched in several chunks keeps the hits of each group in the catalog's order,
// across the chunks' edges, whether an item's key was made before the search or is made by it,
// and with the labels of built-in names.
TEST(SearchPalette, ABigCatalogKeepsItsOrderInEachGroup) {
    constexpr qsizetype kChunk = kParallelSearchChunk;
    const qsizetype n = kSerialSearchLimit + 5;
    const QSet<qsizetype> edges{0, kChunk - 1, kChunk, 2 * kChunk - 1, 2 * kChunk, n - 1};
    const auto isNews = [&](qsizetype i) { return i % 997 == 3 || edges.contains(i); };
    const auto isUnnamed = [](qsizetype i) { return i % 1500 == 7; };  // "İsimsiz": "Unnamed" in English
    const MediaKind kinds[] = {MediaKind::live, MediaKind::movie, MediaKind::series};
    MediaList items;
    for (qsizetype i = 0; i < n; ++i) {
        const QString id = QString::number(i);
        const QString name = isUnnamed(i) ? QString::fromUtf8("İsimsiz") : isNews(i) ? "News " + id : "Film " + id;
        items.push_back(test::item(id, kinds[i % 3], {.name = name, .group = isUnnamed(i) ? "News" : "Films"}));
        // The first half searched before, as after a warm-up.
        if (i < n / 2) searchKeyOf(*items.back());
    }
    const auto catalog = std::make_shared<const MediaList>(items);

    const struct {
        const char* query;
        std::function<bool(qsizetype)> hit;
    } cases[] = {
        {"news", [&](qsizetype i) { return isNews(i) || isUnnamed(i); }},
        {"unnamed news", isUnnamed},
        // In the group, after a false start at the name's "film".
        {"films", [&](qsizetype i) { return !isUnnamed(i); }},
        {"film news", isNews},  // "film" at the start of the group "Films"
        {"zzz", [](qsizetype) { return false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        AppTexts texts;
        test::ManualTimers timers;
        SearchPaletteModel model({texts, timers, {}, {}}, catalog, nullptr, OwnershipToken{});
        model.textChanged(c.query);
        timers.advance(180ms);
        std::array<QStringList, 3> expected;
        for (qsizetype i = 0; i < n; ++i)
            if (c.hit(i)) expected[size_t(i % 3)] << QString::number(i);
        for (size_t g = 0; g < 3; ++g) {
            QStringList ids;
            for (const MediaItemPtr& item : model.groups()[g]) ids << item->id();
            EXPECT_EQ(ids, expected[g]) << "group " << g;
        }
    }
}

}  // namespace
}  // namespace oxlen
