// The search palette in a real window: real keys into its field, the grouped hits with their
// marked letters and the tab counts, the arrows and Enter, and the state without hits.
#include "features/search/search_palette_model.h"

#include "features/desktop/desktop_page_stack.h"  // the item's metatype
#include "l10n/app_texts.h"

#include "support/items.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/screen/screen_window.h"
#include "support/screen/tile_letters.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// Drives the palette in a real window with six items: four channels, a film and a series. The
// fixture hands the model and the texts to this frame as required properties, then sends key
// clicks to the window, which pass through the field to the model. Time is manual, so a test
// types, moves the timers on, waits for frames and only then reads the items by name. What the
// palette closes with comes back through the model's closed signal and gathers in `chosen`.
const QByteArray kFrame = R"(
import QtQuick
import Oxlen

Rectangle {
    id: frame
    required property SearchPaletteModel model
    required property AppTexts texts
    color: DesktopTokens.pageBackground
    DesktopSearchPalette {
        model: frame.model
        texts: frame.texts
    }
}
)";

class SearchPaletteViews : public ::testing::Test {
protected:
    // The model comes before the frame because the frame's required properties need it at load.
    // The window is shown and activated last, ready for key events. A failed ASSERT here ends the
    // set-up, and GoogleTest then skips the test's body.
    void SetUp() override {
        MediaList items;
        // The id is the lower-cased name with hyphens for spaces: "Spor Haber Plus" becomes
        // "spor-haber-plus", the ending of its row's name in the tests below.
        for (const char* name : {"Haber Spor", "Haber Türk", "Spor Haber Plus", "Sinema 1"})
            items.push_back(test::channel(QString::fromUtf8(name).toLower().replace(' ', '-'),
                                          {.name = QString::fromUtf8(name), .group = "Ulusal"}));
        items.push_back(test::movie("m1", {.name = "Haberci <Director's Cut>"}));
        items.push_back(test::series("s1", {.name = "Spor Günlüğü"}));
        model = std::make_unique<SearchPaletteModel>(SearchPaletteModel::Parts{texts, timers, {}, {}},
                                                     std::make_shared<const MediaList>(std::move(items)), nullptr,
                                                     OwnershipToken{});
        // A close without an item is recorded as "none", so it differs from no close at all, which
        // leaves the list empty.
        QObject::connect(model.get(), &SearchPaletteModel::closed, [this](const QVariant& item) {
            chosen << (item.isValid() ? item.value<MediaItemPtr>()->id() : QString("none"));
        });
        root = screen.loadText(kFrame,
                               {{"model", QVariant::fromValue(model.get())}, {"texts", QVariant::fromValue(&texts)}});
        ASSERT_TRUE(root) << screen.errors().toStdString();
        ASSERT_TRUE(screen.show());
        ASSERT_TRUE(screen.activate());
    }
    // A tap anywhere on the card gives the field the focus.
    void tapCard() {
        QQuickItem* card = item("desktop-search-palette");
        QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                          card->mapToScene(QPointF(card->width() - 80, card->height() - 10)).toPoint());
    }
    void type(const QString& text) {
        // toLatin1() gives 0 for a character outside Latin-1, so the typed text has to stay within
        // it.
        for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
    }
    QQuickItem* item(const QString& name) { return test::findItem(root, name); }

    // Members go in reverse order: the window and its items before the model they show, and the
    // model before the timers and texts it was given.
    AppTexts texts;
    test::ManualTimers timers;
    std::unique_ptr<SearchPaletteModel> model;
    QStringList chosen;
    test::ScreenWindow screen{QSize(1100, 760)};
    QQuickItem* root = nullptr;
};

TEST_F(SearchPaletteViews, TypedHitsAreGroupedMarkedAndChosenWithTheKeys) {
    ASSERT_TRUE(screen.waitForFrames(2));
    EXPECT_TRUE(item("desktop-search-prompt")->isVisible());
    tapCard();
    type("haber spor");
    timers.advance(180ms);
    ASSERT_TRUE(screen.waitForFrames(3));
    ASSERT_TRUE(model->hasQuery()) << item("desktop-search-field")->property("text").toString().toStdString();
    // Both words must match, in either order: "Haber Spor" and "Spor Haber Plus" do, while "Haber
    // Türk" lacks the second word and "Spor Günlüğü" the first.
    ASSERT_EQ(model->rows(), 2);
    ASSERT_TRUE(item("desktop-search-row-haber-spor"));
    EXPECT_TRUE(item("desktop-search-row-spor-haber-plus"));
    EXPECT_FALSE(item("desktop-search-row-haber-türk"));
    EXPECT_EQ(item("desktop-search-count-all")->property("text").toString(), "2");
    EXPECT_EQ(item("desktop-search-count-live")->property("text").toString(), "2");
    EXPECT_EQ(item("desktop-search-count-movie")->property("text").toString(), "0");
    // The title is looked up inside its row, since the other hit has a title too.
    const QString title =
        test::findItem(item("desktop-search-row-haber-spor"), "desktop-search-title")->property("text").toString();
    // Each token marks its own letters; the space between them is no match.
    EXPECT_EQ(title, "<font color=\"#FF78AA\"><b>Haber</b></font> <font color=\"#FF78AA\"><b>Spor</b></font>");
    ASSERT_TRUE(test::waitForTileLetters(screen.window().contentItem()));
    test::ScreenWindow::screenshot("search-palette-hits", screen.grab());

    // One Down goes from the first hit to the second, which Enter then chooses. Comparing the
    // whole list also shows that the palette closed only once.
    QTest::keyClick(&screen.window(), Qt::Key_Down);
    QTest::keyClick(&screen.window(), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"spor-haber-plus"});
}

TEST_F(SearchPaletteViews, NoHitsAndAnEscapedTitle) {
    tapCard();
    type("haberci");
    timers.advance(180ms);
    ASSERT_TRUE(screen.waitForFrames(3));
    const QString title =
        test::findItem(item("desktop-search-row-m1"), "desktop-search-title")->property("text").toString();
    // The title's own angle brackets must arrive as entities, or they would be read as markup
    // beside the real font tags.
    EXPECT_EQ(title, "<font color=\"#FF78AA\"><b>Haberci</b></font> &lt;Director's Cut&gt;");
    // Seven Backspaces for the seven letters of "haberci"; a letter left over would join the next
    // query.
    for (int i = 0; i < 7; ++i) QTest::keyClick(&screen.window(), Qt::Key_Backspace);
    type("zzz");
    timers.advance(180ms);
    ASSERT_TRUE(screen.waitForFrames(3));
    EXPECT_TRUE(item("desktop-search-no-result")->isVisible());
    test::ScreenWindow::screenshot("search-palette-no-result", screen.grab());
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    EXPECT_EQ(chosen, QStringList{"none"});
}

}  // namespace
}  // namespace oxlen
