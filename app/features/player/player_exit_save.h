#pragma once

// The player's answer to the application's exit request: the position save starts at once (its
// values are taken synchronously), and the exit goes on when the save ended or after the limit,
// whichever comes first, whatever the save's outcome. A request while one waits joins it: no second
// save starts.

#include <QObject>

#include <QFuture>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace oxlen {

class OneShotTimer;
class Timers;

class PlayerExitSave : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLimit{2000};

    PlayerExitSave(Timers& timers, std::function<QFuture<void>()> save, QObject* parent = nullptr);
    ~PlayerExitSave() override;

    // `answer` is called once, with true, on the event loop's thread.
    void request(std::function<void(bool allowed)> answer);
    bool waiting() const { return !answers_.empty(); }

private:
    void finish();

    std::function<QFuture<void>()> save_;
    std::unique_ptr<OneShotTimer> limit_;
    std::vector<std::function<void(bool)>> answers_;
    int round_ = 0;
};

}  // namespace oxlen
