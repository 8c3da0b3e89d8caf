#pragma once

// The volume a player starts at: the one the user last set in a player during this run (0 after a
// mute), else 100.
// A player that takes over the muted live preview's engine sets it, since the preview ran at 0.
// UI thread only.

namespace oxlen {

void rememberPlayerVolume(double percent);
// Forgets the remembered volume (a test's fresh run).
void forgetPlayerVolume();
double playerStartVolume();

}  // namespace oxlen
