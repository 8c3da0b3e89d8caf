// What a portal's lazy list shows in place of itself and when it asks for the next page.
#include "core/services/app/stb_catalog_list.h"

#include "support/items.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// The four flags are independent, so a case can combine states to show which one wins. A failed
// section has no view at all and is passed as a null pointer instead.
StbBrowseViewPtr view(bool items, bool loading, bool failed, bool exhausted) {
    StbBrowseView v;
    if (items) v.items = {test::movie("m1")};
    v.loading = loading;
    v.failed = failed;
    v.exhausted = exhausted;
    return std::make_shared<const StbBrowseView>(std::move(v));
}

// The order of precedence is what counts here. Items win over everything: that case also sets
// loading and failed, yet expects no replacement body. A null view is a failed section, while a
// view with the failed flag and no items is a failed page.
TEST(StbSectionViews, TheBodyThatReplacesTheList) {
    const std::optional<QString> all;
    const std::optional<QString> news = QString("News");
    const struct {
        const char* what;
        StbBrowseViewPtr view;
        std::optional<QString> group;
        // Decides between the two loading bodies when a group is chosen: " a " holds one letter
        // once its spaces are ignored and still counts as browsing the group, while "ab" counts as
        // a search and gets the general loading body.
        QString search;
        StbListBody body;
    } cases[] = {
        {"the section failed", nullptr, all, "", StbListBody::sectionFailed},
        {"items shown", view(true, true, true, false), news, "", StbListBody::none},
        {"the first page failed", view(false, false, true, false), news, "", StbListBody::pageFailed},
        {"all items loading", view(false, true, false, false), all, "", StbListBody::loading},
        {"a group loading", view(false, true, false, false), news, "", StbListBody::categoryLoading},
        {"a group loading with a one-letter search", view(false, true, false, false), news, " a ",
         StbListBody::categoryLoading},
        {"a search of two letters loading", view(false, true, false, false), news, "ab", StbListBody::loading},
        {"exhausted and empty: the screen's own empty state", view(false, false, false, true), news, "",
         StbListBody::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StbCatalogList(MediaKind::movie, c.group, c.search, c.view).body(), c.body) << c.what;
}

// The limit is inclusive: with a viewport of 600, a remaining extent of 600 asks for the next page
// and 601 does not.
TEST(StbSectionViews, AsksForMoreWithinOneViewportOfTheEnd) {
    const struct {
        const char* what;
        StbBrowseViewPtr view;
        // The cases that must not load because of their state use 0, where position alone would
        // ask for more, so only the flag or the null view can be what stops them.
        double extentAfter;
        bool loads;
    } cases[] = {
        {"a list shorter than the viewport", view(true, false, false, false), 0, true},
        {"exactly one viewport left", view(true, false, false, false), 600, true},
        {"more than one viewport left", view(true, false, false, false), 601, false},
        {"while loading", view(true, true, false, false), 0, false},
        {"after a failure", view(true, false, true, false), 0, false},
        {"exhausted", view(true, false, false, true), 0, false},
        {"a failed section", nullptr, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StbCatalogList(MediaKind::series, std::nullopt, "", c.view).shouldLoadMore(c.extentAfter, 600),
                  c.loads)
            << c.what;
}

}  // namespace
}  // namespace oxlen
