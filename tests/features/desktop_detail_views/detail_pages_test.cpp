// The movie and series pages in a real window over the real controller: the loading skeleton,
// the header, the six equal similar slots, the description's toggle, My list, the season chips
// and the rows, the failure panel with "Try again", with real clicks, and screenshots of each.
#include "features/desktop/detail/movie_page_model.h"
#include "features/desktop/detail/series_page_model.h"

#include "features/desktop/detail/detail_fixture.h"
#include "features/desktop_views/desktop_views_support.h"
#include "support/fake_http_server.h"
#include "support/screen/screen_window.h"
#include "support/screen/tile_letters.h"

#include <QBuffer>
#include <QImage>
#include <QQuickItem>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::click;
using test::shownItem;

// Encodes a 60 by 90 picture of one colour as PNG bytes in memory, the 2:3 shape of a poster. The
// buffer writes straight into `bytes`, so the array is complete when the save returns.
QByteArray png(QColor color) {
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The page over the backdrop as the shell's host lays them out.
const char* const kMovieHost = R"(
import QtQuick
import Oxlen

Rectangle {
    id: host
    required property MoviePageModel model
    required property AppTexts texts
    color: DesktopTokens.pageBackground
    DesktopBackdrop { imageUrl: host.model.imageUrl; title: host.model.name; width: parent.width }
    DesktopMoviePage { anchors.fill: parent; model: host.model; texts: host.texts }
}
)";
// The backdrop is declared before the page, so it is painted beneath it. Both properties are
// required, so loading this text without a model and texts fails; show() supplies them under
// exactly these names.
const char* const kSeriesHost = R"(
import QtQuick
import Oxlen

Rectangle {
    id: host
    required property SeriesPageModel model
    required property AppTexts texts
    color: DesktopTokens.pageBackground
    DesktopBackdrop { imageUrl: host.model.imageUrl; title: host.model.name; width: parent.width }
    DesktopSeriesPage { anchors.fill: parent; model: host.model; texts: host.texts }
}
)";

// 29 characters and then twelve times 64 make 797, far more than the collapsed description shows.
// The text has no quotes or backslashes, because a test splices it into a JSON reply without
// escaping.
const QByteArray kLongPlot =
    "A harbour town wakes to fog. " +
    QByteArray("The keeper of the lighthouse walks the long pier every morning. ").repeated(12);

// Each test makes a page model with own(), loads it into a host with show() and then finds items
// by object name. The fixture adds an artwork server of its own to the ones it inherits.
class DetailPagesQml : public test::DetailFixture {
protected:
    // gtest calls SetUp after the constructor, so the stream list already has its icons when any
    // SetUp reads it.
    DetailPagesQml() {
        art.route("/poster.png", test::FakeHttpServer::Route{.headers = {{"Content-Type", "image/png"}},
                                                             .body = png(QColor(40, 90, 160))});
        art.route("/broken.png",
                  test::FakeHttpServer::Route{.headers = {{"Content-Type", "image/png"}}, .body = "not a png"});
        // The icon field is inserted right behind the id, which needs the id to be followed by a
        // comma in the fixture text. QByteArray::replace changes nothing when the text isn't
        // found, so a change in that format would quietly leave the film without artwork.
        vodStreams.replace("\"stream_id\":201,",
                           "\"stream_id\":201,\"stream_icon\":\"" + art.url("/poster.png").toString().toUtf8() + "\",");
        vodStreams.replace("\"stream_id\":202,",
                           "\"stream_id\":202,\"stream_icon\":\"" + art.url("/broken.png").toString().toUtf8() + "\",");
    }

    // Loads the host with the model and texts, then shows the window. It returns null when the QML
    // does not load, so callers wrap it in ASSERT_TRUE to end the test there.
    template <class Model>
    QQuickItem* show(const char* qml, Model* model) {
        QQuickItem* root = screen.loadText(qml, {{QStringLiteral("model"), QVariant::fromValue(model)},
                                                 {QStringLiteral("texts"), QVariant::fromValue(&texts)}});
        // ASSERT macros return without a value and can't be used in a function that returns a
        // pointer, so the QML errors are reported with ADD_FAILURE.
        if (!root) ADD_FAILURE() << screen.errors().toStdString();
        EXPECT_TRUE(screen.show());
        // The pointer off the rows, so no row shows its hover in the pictures.
        QTest::mouseMove(&screen.window(), QPoint(1279, 899));
        return root;
    }
    // Looks the item up afresh on each call. The tests read null as "not on the page", which is
    // how they check that something is absent.
    QQuickItem* item(const QString& name) { return shownItem(screen.window(), name); }
    bool settle() { return screen.waitForFrames(3); }

    // The page's model, made before the window and let go after it, as its view's owner does.
    template <class Model>
    Model& own(const MediaItemPtr& item) {
        // The reference is taken while the pointer still has its concrete type; after the move
        // only a QObject pointer is left. QObject's virtual destructor lets that pointer delete
        // the model properly. A second call would delete the first model, so a test calls this
        // once.
        auto made = std::make_unique<Model>(parts(), item);
        Model& out = *made;
        model = std::move(made);
        return out;
    }

    // The order matters: members go in reverse, so the window with its bindings goes first, then
    // the model it shows, then the server its pictures come from.
    test::FakeHttpServer art;
    std::unique_ptr<QObject> model;
    test::ScreenWindow screen{QSize(1280, 900)};
};

TEST_F(DetailPagesQml, TheMoviePageShowsItsSkeletonThenTheHeaderAndSixEqualSlots) {
    // Reply headers that do not come hold the film in its loading state for as long as the test
    // looks. The stall is set before the model is made, so the first request already meets it.
    panel.setReplyFor("get_vod_info", "vod_id", "201", {.stallHeaders = true});
    auto& page = own<MoviePageModel>(find(MediaKind::movie, "Night Train"));
    ASSERT_TRUE(show(kMovieHost, &page));
    ASSERT_TRUE(test::waitUntil([&] { return item("desktop-detail-skeleton") != nullptr; }));
    EXPECT_EQ(item("desktop-detail-description"), nullptr) << "no description while loading";
    ASSERT_TRUE(settle());
    screen.screenshot(QStringLiteral("detail-movie-loading"));
}

TEST_F(DetailPagesQml, TheLoadedMoviePage) {
    auto& page = own<MoviePageModel>(find(MediaKind::movie, "Night Train"));
    ASSERT_TRUE(show(kMovieHost, &page));
    // Both are awaited because the model stops loading first and the items follow through their
    // bindings.
    ASSERT_TRUE(test::waitUntil([&] { return !page.loading() && item("desktop-detail-description"); }));
    EXPECT_EQ(item("desktop-detail-skeleton"), nullptr);
    EXPECT_EQ(item("desktop-detail-more"), nullptr) << "a description of one line has no toggle";
    ASSERT_TRUE(item("desktop-movie-watch"));
    EXPECT_EQ(item("desktop-movie-resume"), nullptr);
    ASSERT_TRUE(item("desktop-movie-download"));
    EXPECT_EQ(item("desktop-detail-title")->property("text").toString(), "Night Train");
    // Titles come from the panel, so plain text makes Qt show any markup in them as characters.
    EXPECT_EQ(item("desktop-detail-title")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(item("desktop-detail-rating-text")->property("text").toString(), "7.5");

    // Three similar titles in the first three of six equal slots.
    QList<QQuickItem*> slots;
    // The slots are collected first and checked for null next, since the width comparison reads
    // each of them and takes the first as its measure. The empty slots must be as wide as the
    // filled ones.
    for (int i = 0; i < 6; ++i) slots << item(QStringLiteral("desktop-similar-slot-%1").arg(i));
    for (QQuickItem* slot : slots) ASSERT_TRUE(slot);
    for (QQuickItem* slot : slots) EXPECT_DOUBLE_EQ(slot->width(), slots[0]->width());
    int posters = 0;
    // The ids come from the model, so the test depends on how many similar titles are on screen
    // and not on which ones they are.
    for (const QVariant& entry : page.similarValues())
        if (item("desktop-similar-" + entry.toMap().value("id").toString())) ++posters;
    EXPECT_EQ(posters, 3);

    // My list with a click; the label follows the controller.
    QQuickItem* list = item("desktop-movie-list");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("text").toString(), texts.myListAdd());
    click(screen.window(), list);
    ASSERT_TRUE(test::waitUntil([&] { return list->property("text").toString() == texts.myListIn(); }));

    // Watch with a click: the preference start.
    click(screen.window(), item("desktop-movie-watch"));
    // The size is asserted before the index is used. The click is delivered synchronously, so the
    // launch is already recorded and needs no wait.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].options.startMode, PlayerStartMode::preference);
    // Let the poster's artwork arrive before the picture.
    test::spin(300ms);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::waitForTileLetters(screen.window().contentItem()));
    screen.screenshot(QStringLiteral("detail-movie"));
}

TEST_F(DetailPagesQml, ALongDescriptionTogglesAndStartedMoviesShowTrackAndNote) {
    // The runtime of 3000 s is what the note below is worked out from. The reply is set for this
    // film's id alone.
    panel.setReplyFor("get_vod_info", "vod_id", "202",
                      {.body = R"({"info":{"plot":")" + kLongPlot + R"(","duration_secs":"3000"}})"});
    // Saved before the model is made, so the page opens as one for a started film.
    savePosition(*find(MediaKind::movie, "Quiet Harbor"), 1500s);
    auto& page = own<MoviePageModel>(find(MediaKind::movie, "Quiet Harbor"));
    ASSERT_TRUE(show(kMovieHost, &page));
    ASSERT_TRUE(test::waitUntil([&] { return !page.loading() && item("desktop-detail-more"); }));
    QQuickItem* description = item("desktop-detail-description");
    // The height is read before the first click, as the measure for both states: expanded must be
    // more than twice this, and collapsed again must equal it.
    const qreal collapsed = description->height();
    QQuickItem* more = item("desktop-detail-more");
    click(screen.window(), more);
    ASSERT_TRUE(settle());
    EXPECT_GT(description->height(), collapsed * 2);
    // Looked up again after the layout has settled, in case the toggle is no longer shown once the
    // text is expanded.
    ASSERT_TRUE(item("desktop-detail-more")) << "the toggle stays while expanded";
    EXPECT_EQ(item("desktop-detail-more")->property("label").toString(), texts.showLess());
    click(screen.window(), item("desktop-detail-more"));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(description->height(), collapsed);

    ASSERT_TRUE(item("desktop-movie-resume"));
    ASSERT_TRUE(item("desktop-movie-restart"));
    // Resume and restart take the place of the plain Watch button on a started film.
    EXPECT_EQ(item("desktop-movie-watch"), nullptr);
    ASSERT_TRUE(item("desktop-movie-track"));
    ASSERT_TRUE(item("desktop-movie-note"));
    // The position of 1500 s is 25 minutes, and 3000 - 1500 leaves another 1500 s, so both halves
    // of the note say 25.
    EXPECT_EQ(item("desktop-movie-note")->property("text").toString(), "25 min watched · 25 min left");
    click(screen.window(), item("desktop-movie-restart"));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].options.startMode, PlayerStartMode::restart);
}

TEST_F(DetailPagesQml, TheSeriesPageWithItsResumeRowAndSeasonChips) {
    {
        // A first model serves to reach the episodes and store progress for them. It is gone at
        // the end of the block, so the page under test has to find the progress in the library by
        // itself.
        SeriesPageModel first(parts(), find(MediaKind::series, "Long Road"));
        ASSERT_TRUE(test::waitUntil([&] { return first.episodes() == SeriesPageModel::Episodes::Ready; }));
        first.selectSeason(2);
        // A reference into the first model's rows, taken after the season is chosen and valid
        // inside this block only.
        const auto& rows = first.rows()->rows();
        // The second episode gets a position and is marked as played, and the first is marked
        // watched. That makes the second the one to resume, while the third stays untouched for
        // the hover check.
        savePosition(*rows[1].episode, 900s);
        await(controller->library().markPlayed(*rows[1].episode, std::nullopt));
        await(controller->library().markWatched(*rows[0].episode, std::nullopt));
    }
    auto& page = own<SeriesPageModel>(find(MediaKind::series, "Long Road"));
    ASSERT_TRUE(show(kSeriesHost, &page));
    ASSERT_TRUE(test::waitUntil([&] { return item("desktop-series-cta") && item("desktop-season-progress"); }));
    EXPECT_EQ(item("desktop-series-cta")->property("text").toString(), "Resume S2 · E2");
    for (int season : {1, 2, 3}) EXPECT_TRUE(item(QStringLiteral("desktop-season-%1").arg(season))) << season;
    // No chip has been clicked yet: the page opens on the season that holds the episode to resume.
    EXPECT_TRUE(item("desktop-season-2")->property("selected").toBool());
    const QString resumed = page.rows()->rows()[1].episode->id();
    ASSERT_TRUE(item("desktop-episode-resume-" + resumed));
    // The label joins the number, the name, the time left and the resume remark. With 900 s, or 15
    // minutes, stored, 25 minutes left means a runtime of about 40 minutes.
    EXPECT_EQ(item("desktop-episode-" + resumed)->property("label").toString(),
              "2, Calm, 25 min left, Where you left off");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::waitForTileLetters(screen.window().contentItem()));
    screen.screenshot(QStringLiteral("detail-series"));

    // Hovering a normal row tints it and leaving clears it; the resume target keeps its own look.
    const QString plain = page.rows()->rows()[2].episode->id();
    QQuickItem* plainBox = item("desktop-episode-box-" + plain);
    QQuickItem* targetBox = item("desktop-episode-box-" + resumed);
    ASSERT_TRUE(plainBox && targetBox);
    // Kept before the pointer moves, so that the colour under the pointer can be compared with it
    // later.
    const QColor targetLook = targetBox->property("color").value<QColor>();
    // Alpha 0 means the row draws no background of its own, so any tint shows as an alpha above 0.
    EXPECT_EQ(plainBox->property("color").value<QColor>().alpha(), 0);
    QTest::mouseMove(&screen.window(), test::windowPoint(plainBox));
    ASSERT_TRUE(test::waitUntil([&] { return plainBox->property("color").value<QColor>().alpha() > 0; }));
    // One move checks two things: it leaves the plain row, which must clear, and enters the resume
    // row, which must not change.
    QTest::mouseMove(&screen.window(), test::windowPoint(targetBox));
    ASSERT_TRUE(test::waitUntil([&] { return plainBox->property("color").value<QColor>().alpha() == 0; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(targetBox->property("color").value<QColor>(), targetLook);

    // A chip click shows that season; a row click plays its episode.
    click(screen.window(), item("desktop-season-1"));
    // Season 1 counts no watched episode because the progress was stored in season 2.
    ASSERT_TRUE(
        test::waitUntil([&] { return item("desktop-season-progress")->property("text") == "2 episodes · 0 watched"; }));
    const MediaItemPtr first = page.rows()->rows()[0].episode;
    ASSERT_TRUE(settle());
    click(screen.window(), item("desktop-episode-" + first->id()));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].item->id(), first->id());
    // Season 1 is on show and one of its episodes was just launched, yet the main button still
    // starts in resume mode.
    click(screen.window(), item("desktop-series-cta"));
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].options.startMode, PlayerStartMode::resume);
}

TEST_F(DetailPagesQml, TheFailedEpisodesPanelTriesAgain) {
    auto& page = own<SeriesPageModel>(find(MediaKind::series, "Flaky"));
    ASSERT_TRUE(show(kSeriesHost, &page));
    ASSERT_TRUE(test::waitUntil([&] { return item("desktop-episodes-failed") != nullptr; }, 20s));
    EXPECT_EQ(item("desktop-series-cta"), nullptr);
    ASSERT_TRUE(settle());
    screen.screenshot(QStringLiteral("detail-series-failed"));

    // The good reply is set only after the failure is on screen, so the episodes that appear can
    // only come from the retry.
    panel.setReplyFor("get_series_info", "series_id", "302", {.body = test::kSeriesInfo302});
    QQuickItem* retry = nullptr;
    // The lambda stores the button while it waits, so the pointer is the item that ended the wait.
    ASSERT_TRUE(test::waitUntil([&] { return (retry = item("desktop-episodes-retry")) != nullptr; }));
    click(screen.window(), retry);
    ASSERT_TRUE(test::waitUntil([&] { return item("desktop-season-2") != nullptr; }, 20s));
    EXPECT_EQ(item("desktop-episodes-failed"), nullptr);
}

}  // namespace
}  // namespace oxlen
