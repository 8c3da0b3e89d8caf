#pragma once

#include "core/services/playback/player_engine_applier.h"

#include <QString>

#include <optional>

namespace oxlen {

// How a player's video view is made.
struct VideoConfiguration {
    double scale = 1.0;
    bool hardwareAcceleration = true;
    std::optional<int> width;  // none: the video's own size
    std::optional<int> height;
    bool operator==(const VideoConfiguration&) const = default;
};

inline constexpr qint64 kPlayerBufferBytes = 33554432;  // 32 MiB
inline const QString kPlayerProtocolWhitelist = QStringLiteral("udp,rtp,tcp,tls,data,file,http,https,crypto");
// Streams from the network never read the user's disk, even when a playlist names file:// segments.
inline const QString kNetworkProtocolWhitelist = QStringLiteral("udp,rtp,tcp,tls,data,http,https,crypto");

// What an engine is created with.
struct EngineCreation {
    QString videoOutput = QStringLiteral("gpu");
    QString logLevel = QStringLiteral("error");
    qint64 bufferBytes = kPlayerBufferBytes;
    QString protocolWhitelist = kPlayerProtocolWhitelist;
    bool muted = false;
    // The on-disk cache's folder (made private); empty: the application cache folder's "engine-cache".
    QString cacheDir;
    // Extra creation options after the fixed ones (tests and the benchmark: "ao" = "null").
    EngineProperties extraOptions;
};

// Looked up once; no effect on this platform.
struct DesktopNativeVideo {
    bool enabled = false;
    std::optional<QString> videoSync;
    static const DesktopNativeVideo& instance();
};

// The engine choices of one player screen. One fixed configuration on the desktop.
struct PlayerEngineConfig {
    EngineProperties properties;
    VideoConfiguration videoConfiguration;
    EngineProperties previewProperties;
    bool fullPreview = true;
    bool surfaceVideo = false;
    bool surfaceVideoNoAspect = false;
    bool mobileVideoOutput = false;
    bool compatibleOutputWatch = false;

    // The same whatever `compatibleVideo` says.
    static PlayerEngineConfig forDevice(bool compatibleVideo);
};

// The demuxer options of a stream: the local list for files on disk, the network list for anything else.
QString demuxerLavfOptions(const QString& protocolWhitelist);
bool isLocalMedia(const QString& urlOrPath);

}  // namespace oxlen
