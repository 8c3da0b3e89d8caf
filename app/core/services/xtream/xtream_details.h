#pragma once

// The detail sheet of a movie or series (get_vod_info / get_series_info).

#include "core/util/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace oxlen {

struct XtreamDetails {
    QString plot;
    QString genre;
    std::optional<std::int64_t> runtimeMinutes;
    std::optional<std::int64_t> durationSeconds;
    QString cast;
    QString director;
    QString releaseDate;
    QString backdropUrl;  // first http(s) backdrop, or empty

    bool isEmpty() const;
    bool operator==(const XtreamDetails& other) const = default;

    // The empty value unless the reply is an object with an "info" object. Never fails.
    static XtreamDetails parse(const std::optional<json::Element>& reply);
};

}  // namespace oxlen
