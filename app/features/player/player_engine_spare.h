#pragma once

// One engine made ahead of the next player, while nothing plays. Making an engine (the engine
// library's start, its threads and options) is most of what a player's page waits for before it
// can open, and nothing of it depends on the item: a player whose route wants the default video
// output takes the spare; any other gets one made then. The spare is made a while after it was
// asked for, so that the screen that asked draws first. The window's side may make the spare's
// video view at once too (its render context is the rest of that wait).

#include "features/player/player_session.h"

#include <functional>
#include <memory>

namespace oxlen {

class EnginePlayer;
class OneShotTimer;
class Timers;

class PlayerEngineSpare {
public:
    using Make = std::function<std::unique_ptr<EnginePlayer>(const PlayerRoute& route)>;
    // Told of each spare once it is made; it must not throw away or keep the engine.
    using Prepared = std::function<void(EnginePlayer& spare)>;
    // Whether the view made ahead for `engine` can draw now.
    using ViewReady = std::function<bool(EnginePlayer& engine)>;

    static constexpr int kPrepareDelayMs = 250;

    PlayerEngineSpare(Make make, Timers& timers);
    ~PlayerEngineSpare();
    PlayerEngineSpare(const PlayerEngineSpare&) = delete;
    PlayerEngineSpare& operator=(const PlayerEngineSpare&) = delete;

    // Engines come from `make` from now on; a spare of the old one goes, and one is made anew
    // once spares were asked for.
    void setMake(Make make);
    // Makes a spare after the delay, unless there is one or one is on its way. A spare that cannot
    // be made is left out: the next player makes its own and meets the failure there.
    void prepare();
    // The same, once spares were asked for (after a player has gone).
    void renew();
    // The spare when the route fits it, else an engine made now (which may throw).
    std::unique_ptr<EnginePlayer> take(const PlayerRoute& route);
    bool hasSpare() const { return spare_ != nullptr; }
    // From now on each spare made is told to `prepared`; a spare there already is told at once.
    // `ready` answers for the views it makes (none: no view is ready ahead).
    void setPrepared(Prepared prepared, ViewReady ready = {});
    // A taken spare's view was made ahead and can draw: its player need not wait for its page.
    bool viewReady(EnginePlayer& engine) const;

private:
    void makeSpare();
    void release();

    void tellPrepared();

    Make make_;
    Prepared prepared_;
    ViewReady viewReady_;
    std::unique_ptr<OneShotTimer> delay_;
    std::unique_ptr<EnginePlayer> spare_;
    bool wanted_ = false;
};

}  // namespace oxlen
