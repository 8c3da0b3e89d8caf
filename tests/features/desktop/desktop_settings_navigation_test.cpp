// The selection of the desktop settings page's navigation: the scroll-spy's rule (the last card
// within 24 px of the top, the last section at the end, else the first), and the pause that a
// click's scroll puts on it, which only the latest click's scroll ends.
#include "features/desktop/desktop_settings_navigation.h"

#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace oxlen {
namespace {

const QStringList kSections = {QStringLiteral("general"), QStringLiteral("playback"), QStringLiteral("about")};
constexpr double kNotLaidOut = std::numeric_limits<double>::quiet_NaN();

TEST(SettingsNavigation, ScrollSpySelectsTheLastCardThatReachedTheTop) {
    struct Case {
        const char* name;
        QList<double> tops;
        double offset;
        double maxOffset;
        const char* selected;
    };
    const Case cases[] = {
        {"at the start", {0, 300, 600}, 0, 500, "general"},
        {"a card 24 px below the top", {-276, 24, 324}, 276, 500, "playback"},
        {"a card 25 px below the top", {-275, 25, 325}, 275, 500, "general"},
        // The last card short of the top: the end of the content selects it.
        {"within 1 px of the end", {-599, -299, 30}, 499, 500, "about"},
        {"just over 1 px from the end", {-598.9, -298.9, 30}, 498.9, 500, "playback"},
        {"a content that does not scroll", {0, 100, 200}, 0, 0, "general"},
        {"a card not laid out", {-300, kNotLaidOut, 200}, 300, 900, "general"},
        {"no card reached", {30, 300, 600}, 0, 500, "general"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopSettingsNavigation navigation;
        navigation.setSectionIds(kSections);
        navigation.sync(c.tops, c.offset, c.maxOffset);
        EXPECT_EQ(navigation.current(), QString::fromLatin1(c.selected));
    }
}

TEST(SettingsNavigation, OnlyAChangeOfSectionAsksToRevealItsEntry) {
    DesktopSettingsNavigation navigation;
    navigation.setSectionIds(kSections);
    QSignalSpy reveal(&navigation, &DesktopSettingsNavigation::revealRequested);
    navigation.sync({-276, 24, 324}, 276, 500);
    navigation.sync({-286, 14, 314}, 286, 500);
    navigation.sync({-599, -299, 1}, 499, 500);
    ASSERT_EQ(reveal.count(), 2);
    EXPECT_EQ(reveal.at(0).at(0).toString(), QStringLiteral("playback"));
    EXPECT_EQ(reveal.at(1).at(0).toString(), QStringLiteral("about"));
}

TEST(SettingsNavigation, AClickKeepsItsSectionUntilTheLatestScrollEnds) {
    DesktopSettingsNavigation navigation;
    navigation.setSectionIds(kSections);
    EXPECT_EQ(navigation.current(), QStringLiteral("general"));  // nothing selected yet

    // The short last section: its scroll stops at the end of the range, far from the top.
    const int serial = navigation.goTo(QStringLiteral("about"), true);
    EXPECT_GT(serial, 0);
    EXPECT_EQ(navigation.current(), QStringLiteral("about"));
    navigation.sync({-200, 100, 400}, 200, 500);
    EXPECT_EQ(navigation.current(), QStringLiteral("about"));
    navigation.jumpEnded(serial);
    EXPECT_FALSE(navigation.jumping());
    EXPECT_EQ(navigation.current(), QStringLiteral("about"));  // until the next scroll
    navigation.sync({-200, 100, 400}, 200, 500);
    EXPECT_EQ(navigation.current(), QStringLiteral("general"));

    // Two quick clicks: the first one's end does not resume the scroll-spy.
    const int first = navigation.goTo(QStringLiteral("playback"), true);
    const int second = navigation.goTo(QStringLiteral("about"), true);
    EXPECT_NE(first, second);
    navigation.jumpEnded(first);
    EXPECT_TRUE(navigation.jumping());
    navigation.sync({0, 300, 600}, 0, 500);
    EXPECT_EQ(navigation.current(), QStringLiteral("about"));
    navigation.jumpEnded(second);
    EXPECT_FALSE(navigation.jumping());

    // A card that is not built: only the selection changes.
    EXPECT_EQ(navigation.goTo(QStringLiteral("playback"), false), 0);
    EXPECT_FALSE(navigation.jumping());
    EXPECT_EQ(navigation.current(), QStringLiteral("playback"));
}

TEST(SettingsNavigation, ASelectionThatNoLongerExistsFallsBackToTheFirstSection) {
    DesktopSettingsNavigation navigation;
    EXPECT_EQ(navigation.current(), QString());
    navigation.setSectionIds(kSections);
    navigation.goTo(QStringLiteral("about"), false);
    QSignalSpy current(&navigation, &DesktopSettingsNavigation::currentChanged);
    navigation.setSectionIds({QStringLiteral("source"), QStringLiteral("general")});
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(navigation.current(), QStringLiteral("source"));
    navigation.setSectionIds({QStringLiteral("general"), QStringLiteral("about")});
    EXPECT_EQ(navigation.current(), QStringLiteral("about"));
}

}  // namespace
}  // namespace oxlen
