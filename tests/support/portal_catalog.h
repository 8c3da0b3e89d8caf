#pragma once

// A portal for the catalog screens: one live channel, `movies` films "Film 1" … in the category
// "Aksiyon" (5) served ten a page, and two series in "Komedi".

#include "support/fake_stalker_portal.h"

#include <QString>

#include <vector>

namespace oxlen::test {

inline void serveCatalogPortal(FakeStalkerPortal& portal, int movies) {
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    portal.setData("vod", "get_categories", R"([{"id":"*","title":"All"},{"id":"5","title":"Aksiyon"}])");
    std::vector<QByteArray> films;
    for (int i = 1; i <= movies; ++i)
        films.push_back(QStringLiteral(R"({"id":"a%1","name":"Film %1","category_id":"5"})").arg(i).toUtf8());
    portal.setPagedList("vod", "get_ordered_list", {films, 10});
    portal.setPagedList("vod", "get_ordered_list", {films, 10}, "category", "5");
    portal.setData("series", "get_categories", R"([{"id":"20","title":"Komedi"}])");
    portal.setPagedList("series", "get_ordered_list", {FakeStalkerPortal::numberedItems(2, "s"), 10});
}

}  // namespace oxlen::test
