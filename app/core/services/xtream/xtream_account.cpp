/*
 * Reads the user_info object of an Xtream reply in two ways: as an account summary, and as the
 * reason why a login was not accepted. Both start from the same optional JSON value and treat
 * anything but an object as a normal case, giving defaults or an authentication error instead of
 * throwing.
 */
#include "core/services/xtream/xtream_account.h"
#include "core/util/text_scan.h"

#include "core/services/xtream/xtream_fields.h"

#include <QSet>

namespace oxlen {

XtreamAccount XtreamAccount::fromUserInfo(const std::optional<json::Element>& value) {
    XtreamAccount account;
    json::Object info;
    if (!value || value->get(info) != simdjson::SUCCESS) return account;
    account.expDate = xtream::epoch(json::field(info, "exp_date"));
    account.createdAt = xtream::epoch(json::field(info, "created_at"));
    const auto trial = json::field(info, "is_trial");
    // Accepts JSON true as well as any value whose text form is "1"; null is ruled out before its
    // text is taken.
    account.isTrial = trial && ((trial->is_bool() && bool(*trial)) ||
                                (!trial->is_null() && json::textForm(*trial) == QLatin1String("1")));
    const QString status = json::textOr(json::field(info, "status"), QString());
    // A blank status leaves the field empty; any other is stored untrimmed.
    if (!trimmedView(status).isEmpty()) account.status = status;
    account.activeConnections = json::intValue(json::field(info, "active_cons"));
    account.maxConnections = json::intValue(json::field(info, "max_connections"));
    account.liveOutput = liveOutputUpdateFrom(json::field(info, "allowed_output_formats"));
    return account;
}

// Trimmed, lower-case names decide: ["ts"] gives ts, ["m3u8"] gives clear, and both together give
// keep. A missing or empty list also gives keep, as it says nothing about the formats.
LiveOutputUpdate XtreamAccount::liveOutputUpdateFrom(const std::optional<json::Element>& value) {
    json::Array list;
    if (!value || value->get(list) != simdjson::SUCCESS || list.size() == 0) return LiveOutputUpdate::keep;
    QSet<QString> formats;
    for (json::Element e : list) formats.insert(trimmedText(json::textForm(e)).toLower());
    if (!formats.contains(QStringLiteral("ts"))) return LiveOutputUpdate::clear;
    if (!formats.contains(QStringLiteral("m3u8"))) return LiveOutputUpdate::ts;
    return LiveOutputUpdate::keep;
}

namespace xtream {

SourceError authError(const std::optional<json::Element>& userInfo, const QDateTime& now) {
    json::Object info;
    if (!userInfo || userInfo->get(info) != simdjson::SUCCESS) return SourceError::authFailed();
    if (json::isNull(json::field(info, "auth"))) return SourceError::authFailed();
    const QString status = trimmedText(json::textOr(json::field(info, "status"), QString())).toLower();
    const auto expiry = epoch(json::field(info, "exp_date"));
    const bool passed = expiry && *expiry < now;
    // Expiry is tested before the ban, so a banned account with a past date counts as expired. The
    // date is passed on only if it has passed: status "expired" with a future date yields no date.
    if (status == QLatin1String("expired") || passed)
        return SourceError::accountExpired(passed ? expiry : std::nullopt);
    if (status == QLatin1String("banned") || status == QLatin1String("disabled")) return SourceError::accountDisabled();
    return SourceError::panelRejected();
}

}  // namespace xtream

}  // namespace oxlen
