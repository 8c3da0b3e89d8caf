#pragma once

// The volume a player starts at: the one the user last set in a player during this run, else 100.
// A player that takes over the muted live preview's engine sets it, since the preview ran at 0.
// UI thread only.

#include <optional>

namespace oxlen {

inline constexpr double kDefaultPlayerVolume = 100;

std::optional<double> rememberedPlayerVolume();
void rememberPlayerVolume(double percent);
// Forgets the remembered volume (a test's fresh run).
void forgetPlayerVolume();
double playerStartVolume();

}  // namespace oxlen
