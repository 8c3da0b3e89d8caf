#pragma once

#include <QString>

#include <functional>

namespace oxlen::host {

// The system's "do not sleep" request (the display may still blank). One per window.
class PowerRequest {
public:
    using Done = std::function<void(bool held)>;

    virtual ~PowerRequest() = default;
    // Asks the system to stay awake for `reason`; `done(true)` once held, `done(false)` when the
    // system has no such service or refuses. `done` may run before set returns.
    virtual void set(const QString& reason, Done done) = 0;
    // Gives a held request back; nothing when none is held.
    virtual void clear() = 0;
};

// Whether the user's desktop is dark, as it says and whenever it changes.
class SystemAppearance {
public:
    using Changed = std::function<void(bool dark)>;

    virtual ~SystemAppearance() = default;
    // Calls `changed` with the current value once it is read, then on each change; never when the
    // value cannot be read.
    virtual void watch(Changed changed) = 0;
};

}  // namespace oxlen::host
