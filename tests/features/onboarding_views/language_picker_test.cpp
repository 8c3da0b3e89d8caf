// The language chip and its sheet in the window: the three choices with the one in effect
// checked, a choice applied to the whole screen at once, a dismissed sheet changing nothing.
#include "onboarding_views_fixture.h"

#include "core/services/app/settings_controller.h"

#include "support/qstring_printer.h"

namespace oxlen::onboarding_views {
namespace {

using LanguagePicker = RootFixture;

// Takes the language sheet through one whole run: opened by the chip and inspected, closed by
// Escape, then opened again to choose German. Both openings wait on the same condition for the
// last row, and the code read at the start is the measure for the dismissed sheet. The choice is
// checked in the settings and in two texts of the window, so it has to reach both.
TEST_F(LanguagePicker, TheSheetListsTheThreeLanguagesAndAChoiceSwitchesTheScreenAtOnce) {
    const QString before = controller().settings().languageCode();
    // Looks the row up anew on every poll, so a sheet not yet built just reads as false. In a
    // window 800 high the row's bottom edge must be at 776 or higher.
    const auto slidIn = [&] {
        QQuickItem* last = item(QStringLiteral("option-row-de"));
        return last && last->mapToScene(QPointF(0, last->height())).y() <= window().height() - 24;
    };
    ASSERT_TRUE(click(QStringLiteral("language-chip")));
    ASSERT_TRUE(test::waitUntil(slidIn));
    EXPECT_TRUE(state()->languagePickerOpen());
    EXPECT_EQ(textOf(QStringLiteral("option-sheet-title")), QStringLiteral("Language"));
    QQuickItem* english = item(QStringLiteral("option-row-en"));
    ASSERT_NE(english, nullptr);
    EXPECT_TRUE(english->property("selected").toBool());
    EXPECT_NE(test::findItem(english, QStringLiteral("option-check")), nullptr);
    EXPECT_TRUE(test::findItem(english, QStringLiteral("option-check"))->isVisible());
    EXPECT_FALSE(test::findItem(item(QStringLiteral("option-row-tr")), QStringLiteral("option-check"))->isVisible());
    ASSERT_TRUE(screen.waitForFrames(3));
    screen.screenshot(QStringLiteral("language-picker-sheet"));

    // Dismissed by Escape: nothing changes.
    screen.key(Qt::Key_Escape);
    // The closed flag alone does not show that the rows have left the window, so both are awaited.
    ASSERT_TRUE(
        test::waitUntil([&] { return !state()->languagePickerOpen() && !item(QStringLiteral("option-row-de")); }));
    // Leaves time for a late write to the settings, which an immediate comparison would miss.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(controller().settings().languageCode(), before);

    ASSERT_TRUE(click(QStringLiteral("language-chip")));
    ASSERT_TRUE(test::waitUntil(slidIn));
    // The row can pass the check above while it is still moving, and a click aims at where its
    // target is at that moment.
    test::spin(std::chrono::milliseconds(300));
    ASSERT_TRUE(click(QStringLiteral("option-row-de")));
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("language-chip-name")) == "Deutsch"; }));
    EXPECT_EQ(controller().settings().languageCode(), QStringLiteral("de"));
    EXPECT_EQ(textOf(QStringLiteral("welcome-get-started")), QStringLiteral("Los geht's"));
}

}  // namespace
}  // namespace oxlen::onboarding_views
