/*
 * Supplies the player's engine settings: one default configuration, the demuxer's option string,
 * and the test that tells files on disk from network streams.
 */
#include "core/services/playback/player_engine_config.h"

#include <QUrl>

namespace oxlen {

const DesktopNativeVideo& DesktopNativeVideo::instance() {
    static const DesktopNativeVideo video = [] {
        // Read like the other platforms do; nothing here uses it.
        (void)qEnvironmentVariable("OXLEN_NATIVE_VIDEO_SYNC");
        return DesktopNativeVideo{};
    }();
    return video;
}

PlayerEngineConfig PlayerEngineConfig::forDevice(bool compatibleVideo) {
    (void)compatibleVideo;
    const auto& native = DesktopNativeVideo::instance();
    (void)native.enabled;
    (void)native.videoSync;
    return PlayerEngineConfig{};
}

QString demuxerLavfOptions(const QString& protocolWhitelist) {
    // The whitelist has commas of its own, so the brackets hold it together as one value among the
    // comma-separated options.
    return QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,protocol_whitelist=[%1]")
        .arg(protocolWhitelist);
}

bool isLocalMedia(const QString& urlOrPath) {
    if (urlOrPath.startsWith(u'/')) return true;
    // "C:/a.ts" parses with the scheme "c" and is local, as is a relative path, which has no
    // scheme.
    const QUrl url(urlOrPath);
    // A one-letter scheme is a drive letter.
    return url.scheme().isEmpty() || url.scheme().size() == 1 || url.isLocalFile();
}

}  // namespace oxlen
