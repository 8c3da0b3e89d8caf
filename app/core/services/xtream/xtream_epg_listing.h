#pragma once

// Programme guide entries of one channel from get_short_epg and get_simple_data_table.

#include "core/util/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace oxlen {

struct XtreamEpgListing {
    QString title;  // decoded, trimmed, never empty
    QDateTime start;
    QDateTime end;        // after start
    QString description;  // decoded, trimmed, at most 300 UTF-16 code units

    bool operator==(const XtreamEpgListing& other) const = default;

    // Every listing of the reply, earliest start first.
    static QList<XtreamEpgListing> parseShortEpg(const std::optional<json::Element>& reply);
    // The programmes that started within `window` before `now` and are archived or still
    // running, newest first, one per start time, at most 200.
    static QList<XtreamEpgListing> parseCatchupEpg(const std::optional<json::Element>& reply,
                                                   std::chrono::milliseconds window, const QDateTime& now);
    // A text sent plain or as base64 of printable UTF-8; anything else comes back as sent
    // (trimmed).
    static QString decodeEpgText(const std::optional<json::Element>& value);
};

}  // namespace oxlen
