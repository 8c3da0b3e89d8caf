/*
 * Checks which category chips are shown for a given width, using a made-up measure so that each
 * expected row is plain arithmetic. Each table row passes its groups, selection and width to
 * fitCategoryChips, and the resulting entries are turned into strings for the comparison.
 */
#include "core/services/catalog/category_chips.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Every chip is 10 px per character plus 24; "All" (none) is 54 px.
double measure(const CategoryEntry& entry) {
    return 10.0 * double(entry ? entry->size() : 3) + 24;
}

QStringList labels(const std::vector<CategoryEntry>& shown) {
    QStringList out;
    // An entry without a value would have no text to compare, so it appears as "*", which keeps
    // its position in the list checkable.
    for (const CategoryEntry& e : shown) out << (e ? *e : QString("*"));
    return out;
}

TEST(CatalogHead, CategoryChipsThatFit) {
    // Every chip after the first also costs a 5 px gap, so "Aa" adds 49 and "Bbbb" adds 69.
    const QStringList groups{"Aa", "Bbbb", "Cc", "Dddddd"};  // 44, 64, 44, 84 px
    const struct {
        const char* name;
        QStringList groups;
        // The selection need not be one of the groups. The 200-character one measures 200 * 10 +
        // 24 = 2024 px, far over its 300 px row, yet it stays beside "*" while all the groups give
        // way.
        CategoryEntry selected;
        double width;
        QStringList shown;
    } cases[] = {
        {"no categories: All only", {}, std::nullopt, 1000, {"*"}},
        {"everything fits", groups, std::nullopt, 1000, {"*", "Aa", "Bbbb", "Cc", "Dddddd"}},
        // 54 + 49 + 69 = 172 fits in 172; Cc would make 221.
        {"exactly full", groups, std::nullopt, 172, {"*", "Aa", "Bbbb"}},
        {"one short stops: later ones are not tried", groups, std::nullopt, 171, {"*", "Aa"}},
        {"a selected chip that fits stays in place", groups, QString("Aa"), 171, {"*", "Aa"}},
        // Shown *, Aa, Bbbb (172); with Dddddd: 54+44+64 + 2*5 + 84+5 = 261 > 200 -> drop Bbbb:
        // 54+44+5+84+5 = 192 fits.
        {"selected through the menu replaces trailing chips", groups, QString("Dddddd"), 200, {"*", "Aa", "Dddddd"}},
        {"a selected name too long: All and it",
         groups,
         QString(200, QChar('x')),
         300,
         {"*", QString(200, QChar('x'))}},
        {"a width too small for All still shows All", groups, std::nullopt, 10, {"*"}},
        {"a selected category missing from the list is still shown",
         groups,
         QString("Zz"),
         1000,
         {"*", "Aa", "Bbbb", "Cc", "Dddddd", "Zz"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(fitCategoryChips(c.groups, c.selected, c.width, measure)), c.shown) << c.name;
}

}  // namespace
