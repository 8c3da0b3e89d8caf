#include "core/services/catalog/remote_search.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

MediaItemPtr item(const QString& id, const QString& name) {
    MediaItemData m;
    m.id = id;
    m.name = name;
    return makeItem(std::move(m));
}

TEST(MergeRemoteResults, AppendsNewRemoteHitsAndKeepsTheLocalItemOnAClash) {
    const MediaList local = {item("a", "local a"), item("b", "local b")};
    const MediaList remote = {item("b", "remote b"), item("c", "remote c"), item("c", "remote c again"),
                              item("d", "remote d")};
    const MediaList merged = mergeRemoteResults(local, remote);
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0], local[0]);
    EXPECT_EQ(merged[1], local[1]);
    EXPECT_EQ(merged[2], remote[1]);
    EXPECT_EQ(merged[3], remote[3]);
    EXPECT_EQ(local.size(), 2u);
}

TEST(MergeRemoteResults, NoRemoteHitsGiveTheLocalListBack) {
    MediaList local = {item("a", "x")};
    const auto* buffer = local.data();
    const MediaList merged = mergeRemoteResults(std::move(local), {});
    EXPECT_EQ(merged.data(), buffer);
    EXPECT_TRUE(mergeRemoteResults({}, {}).empty());
}

}  // namespace
