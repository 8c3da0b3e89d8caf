#pragma once

// The account summary of an Xtream server's user_info object.

#include "core/services/xtream/source_error.h"
#include "core/util/json.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace oxlen {

// What an account sync does with a saved source's live stream format.
enum class LiveOutputUpdate { keep, clear, ts };

struct XtreamAccount {
    std::optional<QDateTime> expDate;
    bool isTrial = false;
    QString status;
    std::optional<std::int64_t> activeConnections;
    std::optional<std::int64_t> maxConnections;
    std::optional<QDateTime> createdAt;
    LiveOutputUpdate liveOutput = LiveOutputUpdate::keep;

    // The defaults for anything that is not an object.
    static XtreamAccount fromUserInfo(const std::optional<json::Element>& value);
    static LiveOutputUpdate liveOutputUpdateFrom(const std::optional<json::Element>& value);
};

namespace xtream {

// The error for a user_info value that is not an object or whose "auth" was not accepted:
// expired (by status or a past "exp_date"), disabled, refused by the panel, or not answered.
SourceError authError(const std::optional<json::Element>& userInfo, const QDateTime& now);

}  // namespace xtream

}  // namespace oxlen
