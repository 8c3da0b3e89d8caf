// The sidebar's recents and the place of its source menu, as tables: which recent items show,
// what a click on each resumes and at which second, and where the menu opens above the card.
#include "features/desktop/desktop_recents.h"
#include "features/desktop/desktop_sidebar_view_model.h"

#include "support/qstring_printer.h"

#include <QHash>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// The id doubles as the name and the end of the address. With withUrl false the address stays
// unset, the one thing that sets the addressless episode apart from the others.
MediaItemPtr item(const char* id, MediaKind kind, bool withUrl = true) {
    MediaItemData data;
    data.id = QString::fromLatin1(id);
    data.name = data.id;
    data.kind = kind;
    if (withUrl) data.url = QStringLiteral("http://media.example/") + data.id;
    return makeItem(data);
}

TEST(SidebarRecents, EachRecentResumesWhatHasAPositionOfAtLeastOneMillisecond) {
    const MediaItemPtr channel = item("channel", MediaKind::live);
    const MediaItemPtr movie = item("movie", MediaKind::movie);
    const MediaItemPtr unwatched = item("unwatched", MediaKind::movie);
    const MediaItemPtr series = item("series", MediaKind::series);
    const MediaItemPtr noEpisodes = item("no-episodes", MediaKind::series);
    const MediaItemPtr episode = item("episode", MediaKind::episode);
    const MediaItemPtr silent = item("silent", MediaKind::series);
    const MediaItemPtr addressless = item("addressless", MediaKind::episode, false);
    // Both maps are keyed by the address of an item, so they find something only when
    // desktopRecents hands on the very objects of the list, not copies. The pointers above keep
    // those objects alive. A series missing here, such as noEpisodes, yields a null episode.
    const QHash<const MediaItem*, MediaItemPtr> resumeEpisodes = {{series.get(), episode}, {silent.get(), addressless}};
    // The addressless episode has a position of 9 s, so its missing address alone keeps it from
    // resuming. The map is not const because the loop at the end rewrites the movie's entry.
    QHash<const MediaItem*, qint64> positions = {{movie.get(), 4000}, {episode.get(), 1500}, {addressless.get(), 9000}};
    const auto recents = [&](const MediaList& recent) {
        return desktopRecents(
            recent, [&](const MediaItem& s) { return resumeEpisodes.value(&s); },
            [&](const MediaItem& i) { return positions.value(&i, 0); });
    };

    struct Case {
        const char* what;
        MediaList recent;
        QList<DesktopRecent> shown;
    };
    // In the last case the two channels drop out first; movie, unwatched and series then fill the
    // three places, and noEpisodes is the fourth.
    const Case cases[] = {
        {"live channels only: nothing", {channel, channel}, {}},
        {"a movie watched to 4 s resumes at 4", {movie}, {{movie, movie, 4}}},
        {"a movie without a position opens", {unwatched}, {{unwatched, nullptr, 0}}},
        {"a series resumes its episode, 1500 ms rounds to 2", {series}, {{series, episode, 2}}},
        {"a series whose episodes are not held opens", {noEpisodes}, {{noEpisodes, nullptr, 0}}},
        {"an episode without an address does not resume", {silent}, {{silent, nullptr, 0}}},
        {"the fourth does not show; skipped channels do not count",
         {channel, movie, unwatched, channel, series, noEpisodes},
         {{movie, movie, 4}, {unwatched, nullptr, 0}, {series, episode, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<DesktopRecent> shown = recents(c.recent);
        // The loop indexes both lists by the same i, so unequal sizes have to end the test here.
        ASSERT_EQ(shown.size(), c.shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].item, c.shown[i].item) << i;
            EXPECT_EQ(shown[i].resumeItem, c.shown[i].resumeItem) << i;
            EXPECT_EQ(shown[i].resumeSeconds, c.shown[i].resumeSeconds) << i;
        }
    }

    // At the edges of a position: 1 ms resumes (at 0 s), 0 does not, 2500 ms rounds to 3.
    for (const auto& [ms, resumes, seconds] :
         {std::tuple{qint64(1), true, 0}, std::tuple{qint64(0), false, 0}, std::tuple{qint64(2500), true, 3}}) {
        // The recents lambda holds the map by reference, so the next call already sees this
        // position.
        positions[movie.get()] = ms;
        const QList<DesktopRecent> shown = recents({movie});
        // Item and seconds are checked apart: at 1 ms the seconds are 0, the same as for an item
        // that only opens, and just the resume item tells the two apart.
        EXPECT_EQ(shown.at(0).resumeItem != nullptr, resumes) << ms;
        EXPECT_EQ(shown.at(0).resumeSeconds, seconds) << ms;
    }
}

TEST(SidebarRecents, TheSourceMenuOpensAboveTheCardKeptInsideTheWindow) {
    struct Case {
        const char* what;
        double cardTop;
        int sources;
        bool update;
        double overlayHeight;
        double top;
    };
    // The menu's bottom stays 6 above the card. With three sources and the update row its height
    // is 4 * 40 + 9 + 16 = 185, so a card at 700 gives 509, while a card at 100 would give -91 and
    // is held at 8. Without the update row both its 40 and the 9 fall away: 2 * 40 + 16 = 96, top
    // 598. A card at 2000 would give 1938 and is held at the overlay's height, 800.
    const Case cases[] = {
        {"three sources and Update now, the card 100 from the top", 100, 3, true, 800, 8},
        {"three sources and Update now, room enough", 700, 3, true, 800, 700 - (4 * 40 + 9 + 16) - 6},
        {"two sources of a local file", 700, 2, false, 800, 700 - (2 * 40 + 16) - 6},
        {"a card below the window", 2000, 1, false, 800, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact comparison of doubles holds because the values are whole numbers.
        EXPECT_EQ(DesktopSidebarViewModel::sourceMenuTop(c.cardTop, c.sources, c.update, c.overlayHeight), c.top);
    }
}

}  // namespace
}  // namespace oxlen
