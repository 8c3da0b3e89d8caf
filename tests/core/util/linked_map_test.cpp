/*
 * Checks that an insertion-ordered map keeps its iteration order through repeated keys, removal
 * and re-insertion, and that copies stay usable once the map they came from is destroyed. Both
 * tests compare order through one helper that lists the keys as iteration yields them.
 */
#include "core/util/linked_map.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace oxlen;

namespace {

QStringList keysOf(const LinkedMap<QString, int>& map) {
    QStringList out;
    for (const auto& [key, value] : map) out.append(key);
    return out;
}

TEST(LinkedMap, KeepsInsertionOrderAndARepeatKeepsItsPlace) {
    LinkedMap<QString, int> map{{"z", 1}, {"b", 2}, {"z", 3}, {"m", 4}};
    EXPECT_EQ(keysOf(map), (QStringList{"z", "b", "m"}));
    EXPECT_EQ(map.value("z"), 3);
    EXPECT_EQ(map.value("absent", -1), -1);
    // Removal gives up the key's place, so setting z again puts it at the end instead of back at
    // the front.
    map.remove("z");
    map.set("z", 5);
    EXPECT_EQ(keysOf(map), (QStringList{"b", "m", "z"}));
    EXPECT_EQ(map, (LinkedMap<QString, int>{{"b", 2}, {"m", 4}, {"z", 5}}));
    EXPECT_NE(map, (LinkedMap<QString, int>{{"m", 4}, {"b", 2}, {"z", 5}}));  // order counts
}

TEST(LinkedMap, ACopyOutlivesAndIsIndependentOfItsOriginal) {
    auto original = std::make_unique<LinkedMap<QString, int>>(LinkedMap<QString, int>{{"a", 1}, {"b", 2}});
    LinkedMap<QString, int> copy = *original;
    LinkedMap<QString, int> assigned;
    assigned = *original;
    // A copy that still held iterators or pointers into its source would break in the loop below.
    original.reset();
    // The copies' own look-ups, changes and removals, after the original is gone.
    for (LinkedMap<QString, int>* map : {&copy, &assigned}) {
        map->set("a", 10);
        EXPECT_TRUE(map->remove("b"));
        map->set("c", 3);
        EXPECT_EQ(keysOf(*map), (QStringList{"a", "c"}));
        EXPECT_EQ(*map->find("a"), 10);
    }
}

}  // namespace
