/*
 * Gives the detail page tests a signed-in controller and the set of parts a page model is built
 * from. SetUp scripts the server's replies, then initializes the controller and adds the account,
 * so a test body starts with the catalog already loaded. A test opens a page with parts() and an
 * item from find(), then reads what came out of it: player launches collect in launches and toast
 * texts in shown. Changing playResult or a server reply in the middle of a test steers the next
 * launch or request. Pages hold on to fixture members, so they must be gone before the fixture is.
 */
#pragma once

// The real controller over SQLite in a temporary folder with an Xtream account on the fake
// server: movies in a category of four, one in a category differing only in case and one alone
// (whose details fail); a series of three seasons with unnumbered titles and one whose episodes
// fail until the test lets them through. The pages' player is a recorder by default.

#include "features/desktop/desktop_dialogs.h"
#include "features/desktop/detail/detail_page_parts.h"
#include "features/lists/list_flows.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace oxlen::test {

using namespace std::chrono_literals;

inline const QByteArray kVodCategories =
    R"([{"category_id":"1","category_name":"Drama"},{"category_id":"2","category_name":"drama"},
        {"category_id":"3","category_name":"Solo"}])";
// Red Hills and Blue Coast come after Lower Case, so the three titles similar to Night Train are
// not neighbours in the catalog. The rating 7.456 is there to be rounded to 7.5, and the rating
// "0" to be shown as none.
inline const QByteArray kVodStreams = R"([
 {"num":1,"name":"Night Train","stream_id":201,"rating":"7.456","category_id":"1","container_extension":"mp4","year":"2019"},
 {"num":2,"name":"Quiet Harbor","stream_id":202,"category_id":"1","container_extension":"mp4"},
 {"num":3,"name":"Lower Case","stream_id":205,"category_id":"2","container_extension":"mp4"},
 {"num":4,"name":"Red Hills","stream_id":203,"category_id":"1","container_extension":"mp4"},
 {"num":5,"name":"Blue Coast","stream_id":204,"category_id":"1","container_extension":"mp4"},
 {"num":6,"name":"Alone","stream_id":206,"rating":"0","category_id":"3","container_extension":"mp4"}
])";
// 5400 seconds is the 1 h 30 min that the movie tests expect; the stream entry carries no
// duration, so it can come from here alone.
inline const QByteArray kVodInfo201 =
    R"({"info":{"plot":"A night train crosses the border.","genre":"Thriller","actors":"Ann, Ben","director":"Cleo",
                "duration_secs":"5400"},"movie_data":{"stream_id":201}})";
inline const QByteArray kSeriesCategories = R"([{"category_id":"7","category_name":"Shows"}])";
inline const QByteArray kSeries = R"([
 {"num":1,"name":"Long Road","series_id":301,"category_id":"7","year":"2020"},
 {"num":2,"name":"Flaky","series_id":302,"category_id":"7"}
])";
// The "seasons" array is empty, so season numbers have to come from the keys of "episodes". The
// seasons hold 2, 3 and 1 episodes, six together, and the last one has no duration.
inline const QByteArray kSeriesInfo301 = R"({"seasons":[],"info":{"name":"Long Road","genre":"Drama","director":"Dee"},
 "episodes":{
  "1":[{"id":"1001","episode_num":1,"title":"Arrival","container_extension":"mp4","info":{"duration":"00:44:00"}},
       {"id":"1002","episode_num":2,"title":"Departure","container_extension":"mp4","info":{"duration":"00:44:00"}}],
  "2":[{"id":"2001","episode_num":1,"title":"Storm","container_extension":"mp4","info":{"duration":"00:40:00"}},
       {"id":"2002","episode_num":2,"title":"Calm","container_extension":"mp4","info":{"duration":"00:40:00"}},
       {"id":"2003","episode_num":3,"title":"Dawn","container_extension":"mp4","info":{"duration":"00:40:00"}}],
  "3":[{"id":"3001","episode_num":1,"title":"End","container_extension":"mp4"}]
 }})";
// Two seasons, so that a test can choose the second and see whether it survives another load.
inline const QByteArray kSeriesInfo302 = R"({"seasons":[],"info":{"name":"Flaky"},
 "episodes":{"1":[{"id":"4001","episode_num":1,"title":"Only","container_extension":"mp4"}],
             "2":[{"id":"4002","episode_num":1,"title":"Second","container_extension":"mp4"}]}})";

// The environment is a base class, so it is constructed before the members below and destroyed
// after them.
class DetailFixture : public ::testing::Test, protected ControllerEnvironment {
protected:
    // One call of the open action handed out by parts(), kept with the options exactly as the page
    // passed them.
    struct Launch {
        MediaItemPtr item;
        PlayItemOptions options;
    };

    void SetUp() override {
        panel.useCatalogFixtures();
        panel.setBody("get_vod_categories", kVodCategories);
        // Read from the member, not the constant, so a value set by a derived fixture before this
        // point reaches the server.
        panel.setBody("get_vod_streams", vodStreams);
        panel.setBody("get_series_categories", kSeriesCategories);
        panel.setBody("get_series", kSeries);
        panel.setReplyFor("get_vod_info", "vod_id", "201", {.body = vodInfo201});
        panel.setReplyFor("get_vod_info", "vod_id", "206", {.status = 500, .body = "no"});
        panel.setReplyFor("get_series_info", "series_id", "301", {.body = kSeriesInfo301});
        // Stays in force until a test replaces the reply for this id; the other series is
        // unaffected.
        panel.setReplyFor("get_series_info", "series_id", "302", {.status = 503, .body = "busy"});
        await(controller->initialize());
        await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                              QStringLiteral("pass")),
              30s);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // controller without an account.
        ASSERT_TRUE(controller->sources().session().profile());
        lists = std::make_unique<ListFlows>(
            ListFlows::Parts{controller->library(), controller->sources().session(), dialogs, toasts, texts});
        // The signal also fires when the current toast goes away and none is left, hence the null
        // check before its message is read.
        QObject::connect(&toasts, &ToastCenter::currentChanged, &toasts, [this] {
            if (toasts.current()) shown << toasts.current()->message();
        });
    }
    ~DetailFixture() override {
        // The list flows were built from the controller's library and session, so they go first.
        // Both are gone before the server, dialogs and toasts are destroyed.
        lists.reset();
        controller.reset();
    }

    DetailPageParts parts() {
        // The braces fill the struct by position, so the order here must match its declaration.
        return DetailPageParts{controller->state(),
                               controller->sources().session(),
                               controller->library(),
                               controller->downloads(),
                               lists.get(),
                               dialogs,
                               toasts,
                               texts,
                               timers,
                               [this](const MediaItemPtr& item, PlayItemOptions options, QObject*) {
                                   // The launch is recorded before the result is returned, so one
                                   // that fails counts in launches as well.
                                   launches.push_back({item, std::move(options)});
                                   // Read at the time of the call: a test may replace playResult
                                   // after the page was built and the next launch gets the new
                                   // result.
                                   return playResult;
                               }};
    }

    // Returns the first item with exactly this name. A miss fails the test but does not stop it,
    // and the caller goes on with null; any kind other than movie is looked up among the series.
    MediaItemPtr find(MediaKind kind, const QString& name) {
        const SharedMediaList& items =
            kind == MediaKind::movie ? controller->library().movies() : controller->library().series();
        if (items)
            for (const MediaItemPtr& item : *items)
                if (item->name() == name) return item;
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }

    void savePosition(const MediaItem& item, std::chrono::seconds at) {
        // Waits for the save to finish, so a page opened next starts from the stored position.
        await(controller->library().saveResumePosition(item, at, std::nullopt));
    }

    FakeXtreamServer panel;
    // A derived fixture may change these before SetUp.
    QByteArray vodStreams = kVodStreams;
    QByteArray vodInfo201 = kVodInfo201;
    AppTexts texts;
    UiSettings settings{nullptr};
    // Takes the address of settings, which therefore has to be declared above it.
    ToastCenter toasts{&timers, &settings};
    DesktopDialogs dialogs;
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<ListFlows> lists;
    std::vector<Launch> launches;
    // Already finished, so launches succeed unless a test puts a failed future here.
    QFuture<void> playResult = doneFuture();
    QStringList shown;  // every toast, in order
};

}  // namespace oxlen::test
