#pragma once

// The real media engine as the tests make it: no sound device, its disk cache in the test's own
// temporary folder.

#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/player_engine_config.h"

#include <QDir>
#include <QString>

#include <memory>

namespace oxlen::test {

inline EngineCreation silentEngineCreation(const QDir& folder) {
    EngineCreation creation;
    creation.cacheDir = folder.filePath(QStringLiteral("engine"));
    creation.extraOptions = {{engine::kAo, engine::kNull}};
    return creation;
}

inline std::unique_ptr<EnginePlayer> silentEngine(const QDir& folder, bool compatibleVideo = false) {
    return EnginePlayer::forDevice(PlayerEngineConfig::forDevice(compatibleVideo), EnginePlayer::mpvEngineFactory(),
                                   silentEngineCreation(folder));
}

}  // namespace oxlen::test
