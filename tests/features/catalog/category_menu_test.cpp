// The entries of the "More categories" menu for what is typed into its search.
#include "features/catalog/category_menu_model.h"

#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// Checks which entries the category menu offers, in what order and with what marks. Two tests call
// categoryMenuEntries on the input catalog() builds and often reduce the result to its keys, so
// one comparison covers both presence and order. The last test sets the same kinds of input on a
// CategoryMenuModel one by one and reads the entries back as variant maps, the form QML receives.
QStringList keys(const std::vector<CategoryMenuEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.keySuffix;
    return out;
}

// Groups and labels are parallel lists: the same index means the same category. Kids has an empty
// label and no count, which gives the tests their two fallbacks, the group name and a count of 0.
CategoryMenuInput catalog() {
    CategoryMenuInput in;
    in.groups = {"Drama", "Hydra", "Action", "İstanbul", "Kids"};
    in.labels = {"Drama", "Hydra", "Action", "İstanbul", ""};
    in.selected = QStringLiteral("Hydra");
    in.totalCount = 42;
    in.counts = QHash<QString, int>{{"Drama", 10}, {"Hydra", 2}, {"Action", 30}, {"İstanbul", 4}};
    in.includeAll = true;
    in.allLabel = QStringLiteral("All");
    return in;
}

TEST(CategoryMenu, TheSearchKeepsTheCategoriesWhoseLabelContainsItAndHidesAllWhileTyped) {
    struct Case {
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {"*", "Drama", "Hydra", "Action", "İstanbul", "Kids"}},
        {"dra", {"Drama", "Hydra"}},  // a substring anywhere, not only at the start
        {"DRA", {"Drama", "Hydra"}},
        {"  dra ", {"Drama", "Hydra"}},
        {"istan", {"İstanbul"}},  // the search form of the label, not the letters as typed
        {"kid", {"Kids"}},        // a group without a label of its own is matched by its name
        {"zzz", {}},
    };
    // Every case gets a fresh input with Hydra selected, so "kid" leaving Kids alone also shows
    // that the selected entry is filtered like the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(keys(categoryMenuEntries(catalog(), QString::fromUtf8(c.query))), c.expected);
    }
}

TEST(CategoryMenu, AnEntryShowsItsCountOnlyWhenCountsAreGivenAndMarksTheSelectedOne) {
    const auto entries = categoryMenuEntries(catalog(), {});
    // All comes first, so group i sits at entry i + 1: Hydra (1) is entry 2 and Kids (4) is entry
    // 5. The size is asserted because the lines below index into the list.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].label, "All");
    EXPECT_EQ(entries[0].count, 42) << "All counts the whole catalog";
    EXPECT_EQ(entries[0].accessibleLabel, "All, 42");
    EXPECT_FALSE(entries[0].selected);
    EXPECT_TRUE(entries[2].selected);
    EXPECT_EQ(entries[5].count, 0) << "a category the counts miss";

    // A portal's catalog: no counts, labels alone.
    CategoryMenuInput portal = catalog();
    // Having no counts differs from counts that miss a group: Kids showed 0 above, while here an
    // entry carries no number and its accessible label is the bare name.
    portal.counts.reset();
    portal.selected.reset();
    const auto plain = categoryMenuEntries(portal, {});
    EXPECT_FALSE(plain[1].count);
    EXPECT_EQ(plain[1].accessibleLabel, "Drama");
    EXPECT_TRUE(plain[0].selected) << "nothing selected is All";

    portal.includeAll = false;
    EXPECT_EQ(keys(categoryMenuEntries(portal, {})).first(), "Drama");
}

TEST(CategoryMenu, TheModelFollowsItsInputsAndTheTypedText) {
    CategoryMenuModel model;
    model.setGroups({"Drama", "Hydra"});
    model.setIncludeAll(true);
    model.setAllLabel(QStringLiteral("All"));
    model.setCounts(QVariantMap{{"Drama", 3}});
    model.setSelected(QVariant());
    // The spy starts after the set-up calls, so the one signal expected below belongs to setQuery.
    QSignalSpy changed(&model, &CategoryMenuModel::entriesChanged);
    model.setQuery(QStringLiteral("hyd"));
    ASSERT_EQ(changed.count(), 1);
    const QVariantList shown = model.entries();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toMap().value("group").toString(), "Hydra");
    EXPECT_EQ(shown[0].toMap().value("count").toString(), "0");
    model.setQuery(QString());
    // All, Drama and Hydra: emptying the query brings All back, and the null selection makes it
    // the selected one.
    ASSERT_EQ(model.entries().size(), 3);
    EXPECT_TRUE(model.entries()[0].toMap().value("group").isNull()) << "All's group is none";
    EXPECT_TRUE(model.entries()[0].toMap().value("selected").toBool());
}

}  // namespace
}  // namespace oxlen
