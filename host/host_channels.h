#pragma once

#include "host/host_messenger.h"
#include "host/platform/power_request.h"

#include <functional>
#include <memory>
#include <vector>

namespace oxlen::host {

inline constexpr char windowChannel[] = "oxlen/window";
inline constexpr char keepAwakeChannel[] = "oxlen/download_sleep";
inline constexpr char keepAwakeReason[] = "Downloading";

// What the window channel changes and reads of the window.
class WindowModes {
public:
    virtual ~WindowModes() = default;
    virtual bool fullScreen() const = 0;
    virtual bool miniWindow() const = 0;
    virtual void SetFullScreen(bool flag) = 0;
    virtual void SetMiniWindow(bool flag) = 0;
    // Moves the window with the pressed mouse button (the mini window's drag), starting on a later
    // turn of the event loop, after the reply has gone.
    virtual void startWindowDrag() = 0;
};

// The handler of "oxlen/window". Method names are compared exactly.
HostMessenger::Handler windowChannelHandler(WindowModes& window);

// "oxlen/download_sleep": one power request, made on the first "begin" (again after a failed
// creation) and reused; "begin" while held and "end" while not held are harmless. A "begin" that
// arrives while the system has not answered an earlier one shares that answer.
class KeepAwakeChannel {
public:
    using Factory = std::function<std::unique_ptr<PowerRequest>()>;

    explicit KeepAwakeChannel(Factory factory);
    ~KeepAwakeChannel();

    HostMessenger::Handler handler();
    // The window is going away: a held request is cleared and its handle dropped.
    void release();
    bool held() const { return held_; }

private:
    void begin(HostMessenger::Respond respond);
    void end(HostMessenger::Respond respond);

    Factory factory_;
    std::unique_ptr<PowerRequest> request_;
    bool held_ = false;
    bool setting_ = false;
    bool clearWhenSet_ = false;
    std::vector<HostMessenger::Respond> waiting_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace oxlen::host
