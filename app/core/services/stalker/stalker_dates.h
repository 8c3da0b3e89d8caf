#pragma once

// Account expiry dates as portals write them: epoch seconds, ISO and dotted dates, and English
// dates such as "April 5, 2031, 11:59 pm". Every date is local time; none outside 2000..2200.

#include "core/services/stalker/stalker_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace oxlen {

std::optional<QDateTime> parseStalkerDate(const std::optional<json::Element>& value, bool allowEpoch = true);
std::optional<QDateTime> parseStalkerDateText(const QString& text, bool allowEpoch = true);
// The expiry in an account_info reply.
std::optional<QDateTime> stalkerExpiryOf(const StalkerJson& js);

}  // namespace oxlen
