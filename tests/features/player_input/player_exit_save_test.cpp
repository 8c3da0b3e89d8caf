// The save before the application exits: started at once, the exit waits for it at most 2 s, a
// failed save lets the exit go on, and a second request while one waits starts no second save.
#include "features/player/player_exit_save.h"

#include "core/util/async.h"

#include "support/futures.h"
#include "support/manual_time.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class PlayerExitSaveTest : public ::testing::Test {
protected:
    QFuture<void> save() {
        ++saves;
        pending = std::make_shared<QPromise<void>>();
        pending->start();
        return pending->future();
    }
    std::function<void(bool)> answer() {
        return [this](bool allowed) {
            ++answers;
            EXPECT_TRUE(allowed);
        };
    }
    test::ManualTimers timers;
    int saves = 0;
    int answers = 0;
    std::shared_ptr<QPromise<void>> pending;
    PlayerExitSave exitSave{timers, [this] { return save(); }};
};

// The suite's name.
using PlayerExitSave = PlayerExitSaveTest;

TEST_F(PlayerExitSave, TheExitGoesOnOnceTheSaveEnded) {
    exitSave.request(answer());
    EXPECT_EQ(saves, 1) << "the save starts inside the request";
    EXPECT_EQ(answers, 0);
    pending->finish();
    ASSERT_TRUE(test::waitUntil([&] { return answers == 1; }));
    timers.advance(5s);
    EXPECT_EQ(answers, 1) << "answered once";
}

TEST_F(PlayerExitSave, AHangingSaveHoldsTheExitTwoSecondsAndASecondRequestJoinsIt) {
    exitSave.request(answer());
    timers.advance(1s);
    exitSave.request(answer());
    EXPECT_EQ(saves, 1) << "no second save";
    timers.advance(999ms);
    EXPECT_EQ(answers, 0);
    timers.advance(1ms);
    EXPECT_EQ(answers, 2);
    // The late end of the hanging save answers nothing more.
    pending->finish();
    test::spin(20ms);
    EXPECT_EQ(answers, 2);

    // A later request (the user cancelled nothing: the host asks again) saves again.
    exitSave.request(answer());
    EXPECT_EQ(saves, 2);
}

TEST_F(PlayerExitSave, AFailedSaveLetsTheExitGoOn) {
    oxlen::PlayerExitSave failing(timers,
                                  [] { return failedFuture<void>(std::make_exception_ptr(std::runtime_error("x"))); });
    failing.request(answer());
    ASSERT_TRUE(test::waitUntil([&] { return answers == 1; }));

    oxlen::PlayerExitSave throwing(timers, []() -> QFuture<void> { throw std::runtime_error("y"); });
    throwing.request(answer());
    ASSERT_TRUE(test::waitUntil([&] { return answers == 2; }));
}

}  // namespace
}  // namespace oxlen
