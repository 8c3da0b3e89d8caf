#include "features/player/player_volume_memory.h"

#include "features/player/desktop_player_session.h"

namespace oxlen {

// One memory for the run: the desktop session's, which also knows a mute.
void rememberPlayerVolume(double percent) {
    DesktopPlayerSession::rememberRunVolume(percent);
}

void forgetPlayerVolume() {
    DesktopPlayerSession::forgetRun();
}

double playerStartVolume() {
    return DesktopPlayerSession::runStartVolume();
}

}  // namespace oxlen
