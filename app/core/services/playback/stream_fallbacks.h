#pragma once

// The other stream forms a failed open may try once between two fresh starts of playback: an
// Xtream live channel's ".ts" form instead of its ".m3u8", and http instead of https for a server
// the user typed without a scheme. Each tells once per attempt when its form has played for a
// second, so the working form is remembered. UI thread only.

#include "core/models/media.h"
#include "core/models/playlist.h"

#include <chrono>
#include <optional>

namespace oxlen {

// An Xtream live reference ending in ".m3u8" of an Xtream source not yet set to "ts".
bool liveTsFallbackEligible(const MediaItem& item, const std::optional<PlaylistProfile>& profile);

// An https URL's http form (host, port, path, query and fragment kept); any other text unchanged.
QString playbackHttpUrl(const QString& url);

class LiveTsFallback {
public:
    static constexpr std::chrono::microseconds kLargestStep{2000000};
    static constexpr std::chrono::microseconds kProof{1000000};

    // Grants the fallback when it is eligible, not yet tried, not the current attempt's form and
    // the attempt has not played.
    bool fallBackOnFailure(bool eligible);
    void beginAttempt(bool usesTs);
    void restart();
    // True exactly once per attempt: the ".ts" form has played for a second.
    bool position(std::chrono::microseconds position);

    bool tried() const { return tried_; }
    bool active() const { return active_; }
    // The current attempt has played for a second (in any form).
    bool progressed() const { return progress_ >= kProof; }

private:
    bool tried_ = false;
    bool active_ = false;
    bool remembered_ = false;
    std::optional<std::chrono::microseconds> lastPosition_;
    std::chrono::microseconds progress_{0};
};

class PlaybackHttpFallback {
public:
    bool fallBackOnFailure(bool allowed, bool progressed);
    void beginAttempt(bool usesHttp);
    void restart();
    // True exactly once per attempt: the http form has played for a second.
    bool played(bool progressed);

    bool tried() const { return tried_; }
    bool active() const { return active_; }

private:
    bool tried_ = false;
    bool active_ = false;
    bool remembered_ = false;
};

}  // namespace oxlen
