#include "features/player/player_volume_memory.h"

#include <algorithm>

namespace oxlen {

namespace {
std::optional<double>& remembered() {
    static std::optional<double> volume;
    return volume;
}
}  // namespace

std::optional<double> rememberedPlayerVolume() {
    return remembered();
}

void rememberPlayerVolume(double percent) {
    remembered() = std::clamp(percent, 0.0, 100.0);
}

void forgetPlayerVolume() {
    remembered().reset();
}

double playerStartVolume() {
    return remembered().value_or(kDefaultPlayerVolume);
}

}  // namespace oxlen
