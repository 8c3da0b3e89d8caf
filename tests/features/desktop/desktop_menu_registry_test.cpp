// The menu registry: what a platform menu would reach (nothing on this platform: no scope, so
// every lookup answers null), and how attachments and player closes come and go.
#include "features/desktop/desktop_menu_registry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

std::shared_ptr<const DesktopMenuCommands> commands(int& closes) {
    auto made = std::make_shared<DesktopMenuCommands>();
    made->closeTop = [&closes] {
        ++closes;
        return true;
    };
    return made;
}

TEST(MenuRegistry, NothingBelowTheMenuBarFindsARegistry) {
    DesktopMenuBar bar;
    QObject content(&bar);
    QObject page(&content);
    EXPECT_EQ(DesktopMenuRegistry::maybeOf(&page), nullptr);
    EXPECT_EQ(DesktopMenuRegistry::maybeOf(&bar), nullptr);
    EXPECT_EQ(DesktopMenuRegistry::maybeOf(nullptr), nullptr);

    // Where a platform menu publishes it, the nearest scope's registry is found.
    DesktopMenuScope scope(bar.registry(), &content);
    EXPECT_EQ(DesktopMenuRegistry::maybeOf(&page), &bar.registry());
}

TEST(MenuRegistry, ADetachLeavesALaterAttachmentInPlaceUntold) {
    DesktopMenuRegistry registry;
    QSignalSpy changed(&registry, &DesktopMenuRegistry::changed);
    int closes = 0;
    const auto first = commands(closes);
    const auto second = commands(closes);

    const std::function<void()> detachFirst = registry.attachShell(first);
    const std::function<void()> detachSecond = registry.attachShell(second);
    EXPECT_EQ(changed.count(), 2);
    detachFirst();
    EXPECT_EQ(registry.shell(), second);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(registry.shell()->closeTop());
    EXPECT_EQ(closes, 1);

    detachSecond();
    EXPECT_EQ(registry.shell(), nullptr);
    EXPECT_EQ(changed.count(), 3);
    detachSecond();
    EXPECT_EQ(changed.count(), 3);
}

TEST(MenuRegistry, EachPlayerCloseDetachesOnlyItsOwnEntry) {
    DesktopMenuRegistry registry;
    QSignalSpy changed(&registry, &DesktopMenuRegistry::changed);
    int calls = 0;
    const std::function<bool()> close = [&calls] { return ++calls == 2; };

    const std::function<void()> detachFirst = registry.addPlayerClose(close);
    const std::function<void()> detachSecond = registry.addPlayerClose(close);
    ASSERT_EQ(registry.playerCloses().size(), 2);
    const auto secondEntry = registry.playerCloses().at(1);
    detachFirst();
    ASSERT_EQ(registry.playerCloses().size(), 1);
    EXPECT_EQ(registry.playerCloses().at(0), secondEntry);
    detachFirst();
    EXPECT_EQ(registry.playerCloses().size(), 1);
    // An entry answers what its action answers.
    EXPECT_FALSE((*secondEntry)());
    EXPECT_TRUE((*secondEntry)());
    detachSecond();
    EXPECT_TRUE(registry.playerCloses().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
}  // namespace oxlen
