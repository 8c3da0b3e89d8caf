/*
 * Pins how remote search hits are joined to the local list: local items stay first in their order,
 * and remote hits follow when their id is new.
 */
#include "core/services/catalog/remote_search.h"
#include "support/items.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(MergeRemoteResults, AppendsNewRemoteHitsAndKeepsTheLocalItemOnAClash) {
    const MediaList local = {test::channel("a", {.name = "local a"}), test::channel("b", {.name = "local b"})};
    const MediaList remote = {test::channel("b", {.name = "remote b"}), test::channel("c", {.name = "remote c"}),
                              test::channel("c", {.name = "remote c again"}), test::channel("d", {.name = "remote d"})};
    const MediaList merged = mergeRemoteResults(local, remote);
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0], local[0]);
    EXPECT_EQ(merged[1], local[1]);
    // Index 2 is the first c; the second c is dropped just as the clashing b is.
    EXPECT_EQ(merged[2], remote[1]);
    EXPECT_EQ(merged[3], remote[3]);
    EXPECT_EQ(local.size(), 2u);
}

TEST(MergeRemoteResults, NoRemoteHitsGiveTheLocalListBack) {
    MediaList local = {test::channel("a", {.name = "x"})};
    const auto* buffer = local.data();
    const MediaList merged = mergeRemoteResults(std::move(local), {});
    // The same buffer shows that the moved list is passed through, not copied.
    EXPECT_EQ(merged.data(), buffer);
    EXPECT_TRUE(mergeRemoteResults({}, {}).empty());
}

}  // namespace
