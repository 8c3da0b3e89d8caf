#pragma once

namespace oxlen {

// Where the application stands towards the user, as the desktop shell reports it.
enum class AppLifecycleState {
    resumed,   // visible and focused
    inactive,  // visible, not focused
    paused,    // minimised
    hidden,    // no window shown
    detached,  // no window at all (starting or ending)
};

}  // namespace oxlen
