// The shell's search action around the palette: one palette at a time while its choice is
// handled, where the choice goes, and a failure of playing it told once the palette counts as
// closed.
#include "features/search/search_opening.h"

#include "features/desktop/desktop_shell_state.h"

#include "support/catalog_detail_fixture.h"

#include <QSignalSpy>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class SearchOpeningTest : public test::CatalogDetailFixture {
protected:
    DesktopShellState shell{
        DesktopShellState::Parts{controller->state(), controller->sources().session(), texts, [] {}, nullptr}};
    SearchOpening opening{SearchOpening::Parts{*pages, *openers, toasts, texts}};
};

TEST_F(SearchOpeningTest, OnePaletteAtATimeUntilItsChoiceIsHandled) {
    ASSERT_TRUE(opening.begin());
    EXPECT_FALSE(opening.begin()) << "no second palette";
    // Dismissed: the next one may open.
    EXPECT_TRUE(opening.finish({}, &shell).isFinished());
    EXPECT_FALSE(opening.isOpen());

    // A channel plays; while it plays its choice is still being handled.
    ASSERT_TRUE(opening.begin());
    QFuture<void> handled = opening.finish(QVariant::fromValue(find(MediaKind::live, "News One")), &shell);
    ASSERT_TRUE(test::waitUntil([&] { return player() != nullptr; }));
    EXPECT_FALSE(opening.begin());
    closePlayer();
    ASSERT_TRUE(test::waitUntil([&] { return handled.isFinished(); }));
    EXPECT_FALSE(opening.isOpen());

    // A movie opens the shell's page, an episode its compact screen.
    ASSERT_TRUE(opening.begin());
    test::await(opening.finish(QVariant::fromValue(find(MediaKind::movie, "Heat")), &shell));
    ASSERT_FALSE(shell.stackEmpty());
    EXPECT_EQ(shell.pageStack().top()->entry.item->name(), "Heat");
    ASSERT_TRUE(opening.begin());
    test::await(opening.finish(QVariant::fromValue(episode("Show S02E01")), &shell));
    ASSERT_EQ(openers->routes()->depth(), 1);
    EXPECT_EQ(openers->routes()->top()->property("screen").toString(), "movie");
    EXPECT_FALSE(opening.isOpen());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SearchOpeningTest, AFailureToPlayTheChoiceIsToldOnceThePaletteIsClosed) {
    ASSERT_TRUE(opening.begin());
    bool openWhenTold = true;
    QObject::connect(&toasts, &ToastCenter::currentChanged, &toasts, [&] { openWhenTold = opening.isOpen(); });
    engineFails = true;
    QFuture<void> handled = opening.finish(QVariant::fromValue(find(MediaKind::live, "News One")), &shell);
    ASSERT_TRUE(test::waitUntil([&] { return handled.isFinished(); }));
    EXPECT_NO_THROW(handled.waitForFinished()) << "nothing goes past the shortcut";
    EXPECT_EQ(shown, QStringList{texts.operationFailed()});
    EXPECT_FALSE(openWhenTold);
    EXPECT_TRUE(opening.begin()) << "the search opens again";
}

}  // namespace
}  // namespace oxlen
