/*
 * Wires the model to parts that the tests steer directly: each guide question and each player open
 * is stored with a promise, and finishing that promise lets the model go on. SetUp gives the fake
 * panel its answers first, then loads them through the controller and builds the model on the
 * finished library. From there a test acts, calls frame() or settle() and reads the result. On the
 * way out the model goes before the controller it was built on.
 */
#pragma once

// The live tab's model over the real controller on an Xtream account of the fake server (six
// channels in three groups, two with an archive), with scripted preview sessions, a guide whose
// answers the test gives and a player launcher that holds each open until the test closes it.

#include "features/desktop/live/live_tv_screen_model.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/util/async.h"
#include "core/util/change_notifier.h"
#include "features/tv/scripted_preview_session.h"
#include "l10n/app_texts.h"
#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "ui/design/toasts.h"
#include "ui/design/ui_settings.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <deque>

namespace oxlen::test {

using namespace std::chrono_literals;

// Answers each question when the test says.
struct ScriptedGuide final : TvGuide {
    // The promise is shared because QPromise can't be copied, while tests copy an Ask to answer it
    // later.
    struct Ask {
        QString id;
        QDateTime from;
        QDateTime to;
        std::shared_ptr<QPromise<TvAnswer>> answer;
    };
    // In the order asked; answering removes nothing, so the size counts questions, not open ones.
    std::vector<Ask> asked;

    QFuture<TvAnswer> programsFor(const MediaItem& item, const QDateTime& from, const QDateTime& to) override {
        // Started before its future is handed out, so the caller sees a running request until the
        // test finishes it.
        auto promise = std::make_shared<QPromise<TvAnswer>>();
        promise->start();
        asked.push_back({item.id(), from, to, promise});
        return promise->future();
    }
    // An empty list and std::nullopt are different answers: the first says there are no
    // programmes, the second that nothing is known.
    static void answer(const Ask& ask, TvAnswer programs) {
        ask.answer->addResult(std::move(programs));
        ask.answer->finish();
    }
};

struct ScriptedLauncher final : LivePlayerLauncher {
    struct Open {
        LivePlayRequest request;
        std::shared_ptr<QPromise<void>> closed;
    };
    std::vector<Open> opens;

    QFuture<void> play(const LivePlayRequest& request) override {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        opens.push_back({request, promise});
        return promise->future();
    }
    // at() throws for an open that never came, which fails the test instead of reading past the
    // end.
    void close(size_t i = 0) { opens.at(i).closed->finish(); }
    void fail(size_t i = 0) {
        opens.at(i).closed->setException(std::make_exception_ptr(std::runtime_error("route failed")));
        opens.at(i).closed->finish();
    }
};

// One entry of the panel's channel list. Zero archive days give tv_archive 0; 3 days give
// tv_archive 1 and a duration of 3. The name goes into the JSON unescaped, so it must hold no
// quote or backslash.
inline QByteArray liveChannel(int id, const char* name, int category, int archiveDays) {
    return R"({"num":)" + QByteArray::number(id) + R"(,"name":")" + name + R"(","stream_type":"live","stream_id":)" +
           QByteArray::number(id) + R"(,"category_id":")" + QByteArray::number(category) + R"(","tv_archive":)" +
           QByteArray(archiveDays > 0 ? "1" : "0") + R"(,"tv_archive_duration":)" + QByteArray::number(archiveDays) +
           "}";
}

class LiveTvFixture : public ::testing::Test, protected ControllerEnvironment {
protected:
    void SetUp() override {
        panel.useCatalogFixtures();
        panel.setBody("get_live_categories",
                      R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Sport"},)"
                      R"({"category_id":"3","category_name":"Kids"}])");
        // Two channels per group. The second one's archive is 2^31 - 1 days, the largest signed
        // 32-bit number, for the watch-from-start test.
        panel.setBody("get_live_streams",
                      "[" + liveChannel(1, "News One HD", 1, 3) + "," + liveChannel(2, "News Two", 1, 2147483647) +
                          "," + liveChannel(3, "Sport One", 2, 0) + "," + liveChannel(4, "Sport Two 4K", 2, 0) + "," +
                          liveChannel(5, "Kids One", 3, 0) + "," + liveChannel(6, "Kids Two", 3, 0) + "]");
        await(controller->initialize());
        await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), QStringLiteral("user"),
                                              QStringLiteral("pass")),
              30s);
        // A fatal failure here skips the test body, so no test runs on a null model.
        ASSERT_TRUE(controller->library().live());
        ASSERT_EQ(controller->library().live()->size(), 6u);
        model = makeModel();
    }
    void TearDown() override {
        model.reset();
        // Lets work the model left behind run out while the controller still lives.
        settle();
    }
    ~LiveTvFixture() override {
        model.reset();
        controller.reset();
    }

    // Guide, size and activity are set before the first after-frame pass, so that pass sees a
    // complete screen. Tests call this again when they need fresh state.
    std::unique_ptr<LiveTvScreenModel> makeModel() {
        auto m = std::make_unique<LiveTvScreenModel>(LiveTvScreenModel::Parts{
            controller->state(), controller->sources().session(), controller->library(), controller->playback(), texts,
            toasts, clock, timers, lifecycle, sessions.factory(), &launcher});
        m->setGuide({&guide, &guideChanges});
        m->setSize(1000, 800);
        m->setActive(true);
        m->afterFrame();
        return m;
    }

    static void settle() {
        // The condition is never true, so this runs the event loop for the full 20 ms. Checks that
        // something did not happen rely on that time.
        waitUntil([] { return false; }, 20ms);
    }
    // One frame: the after-frame pass and what it started.
    void frame() {
        model->afterFrame();
        settle();
    }
    QStringList visibleIds() const {
        QStringList out;
        for (const auto& item : model->channels()->items()) out << item->id();
        return out;
    }
    QString selected() const { return model->selectedId().value_or(QString()); }
    int rowOf(const QString& id) const { return model->channels()->indexOf(id); }

    // Members are destroyed in reverse order: the model and the controller at the end go before
    // the parts they were given, and toasts goes before the settings it points to.
    FakeXtreamServer panel;
    AppTexts texts;
    UiSettings uiSettings{nullptr};
    ToastCenter toasts{&timers, &uiSettings};
    ScriptedSessions sessions;
    ScriptedGuide guide;
    ChangeNotifier guideChanges;
    ScriptedLauncher launcher;
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<LiveTvScreenModel> model;
};

}  // namespace oxlen::test
