/*
 * Asks a server about an account and about its clock. Each operation gives the transport a request
 * and a mapper, which turns the decoded reply into the result or throws a SourceError. The two
 * account operations read the same user_info but judge a refusal differently, while the clock
 * offset comes from server_info, by comparing the server's printed time with its Unix time.
 * Requests are tied to `context_`, which has to exist before the transport and go before it.
 */
#include "core/services/xtream/xtream_service.h"
#include "core/util/text_scan.h"

#include "core/services/xtream/xtream_fields.h"
#include "core/util/numbers.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace oxlen {

// `transport_` receives the raw context pointer, so `context_` has to stay declared before it:
// members are initialised in declaration order, whatever the order written here.
XtreamService::XtreamService(net::HttpClient& client, const Clock& clock, Timers& timers, XtreamServiceOptions options)
    : clock_(&clock),
      options_(options),
      context_(std::make_unique<QObject>()),
      transport_(client, timers, context_.get(), options.limits),
      seriesDetailCache_(options.seriesDetailCacheSize, options.seriesDetailMaxAge) {}

// Left to the implicit order, the reverse of declaration, the cache and the transport would be
// destroyed before the context.
XtreamService::~XtreamService() {
    // Abort what is in flight while the client and the state it reports to still exist.
    context_.reset();
}

namespace {

// A missing reply and one that is not an object both read as an absent member, so the mappers have
// a single case to handle.
std::optional<json::Element> memberOf(const std::optional<json::Element>& reply, std::string_view key) {
    if (!reply || !reply->is_object()) return std::nullopt;
    return json::field(*reply, key);
}

// Reads "YYYY-MM-DD hh:mm[:ss]" (a blank or "T" between date and time), digits only.
std::optional<QDateTime> serverTime(QStringView text) {
    // Two lengths are possible, 16 without seconds and 19 with them; this check also keeps every
    // fixed index below within the text.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    // Reading digit by digit refuses signs, blanks and non-ASCII digits. At most four digits are
    // read, so `v` cannot overflow.
    auto number = [&](qsizetype from, qsizetype count) -> std::optional<int> {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return std::nullopt;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    if (text[4] != u'-' || text[7] != u'-' || (text[10] != u' ' && text[10] != u'T') || text[13] != u':')
        return std::nullopt;
    if (text.size() == 19 && text[16] != u':') return std::nullopt;
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
               minute = number(14, 2);
    const auto second = text.size() == 19 ? number(17, 2) : std::optional<int>(0);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // A reading that would roll over into another minute, hour, day or month is refused.
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    // The reading is the server's local time labelled as UTC on purpose: subtracting the true Unix
    // time from it then leaves the server's offset.
    return QDateTime(date, QTime(*hour, *minute, *second), Qt::UTC);
}

}  // namespace

// With time_now "2024-01-01 03:00:00" and timestamp_now 1704067200, which is midnight UTC, the gap
// is 10800 seconds, or 12 quarter hours, and the result is 180 minutes.
std::optional<std::chrono::minutes> XtreamService::serverClockOffsetFrom(const std::optional<json::Element>& value) {
    json::Object info;
    if (!value || value->get(info) != simdjson::SUCCESS) return std::nullopt;
    const auto reading = serverTime(trimmedText(json::textOr(json::field(info, "time_now"), QString())));
    if (!reading) return std::nullopt;
    const auto stamp = json::field(info, "timestamp_now");
    std::optional<std::int64_t> seconds;
    if (stamp && stamp->is_number()) {
        seconds = stamp->is_double() ? truncateToInt64(double(*stamp)) : json::intValue(stamp);
    } else {
        seconds = xtream::parseDecimal(json::textOr(stamp, QString()));
    }
    if (!seconds || *seconds <= 0) return std::nullopt;
    // The converted time is not used further; the check limits `seconds` to representable dates,
    // which also keeps the subtraction below from overflowing.
    const auto instant = xtream::fromUnixSeconds(*seconds);
    if (!instant) return std::nullopt;
    const std::int64_t d = reading->toSecsSinceEpoch() - *seconds;
    // Rounding absorbs a small lag between the two values: a gap of 10780 seconds is 11.98
    // quarters and still gives 12.
    const double q = std::round(static_cast<double>(d) / 900.0);
    // 56 quarter hours are 14 hours; a wider gap in either direction is refused as an offset.
    if (q < -56 || q > 56) return std::nullopt;
    return std::chrono::minutes(static_cast<int>(q) * 15);
}

QFuture<XtreamAccount> XtreamService::account(const QString& server, const QString& username, const QString& password) {
    return transport_.requestAt<XtreamAccount>(
        server, username, password, {}, [](const std::optional<json::Element>& reply) {
            const auto info = memberOf(reply, "user_info");
            // A missing user_info, one that is not an object and a rejected auth all end in the
            // same error below.
            if (info && info->is_object() && xtream::authAccepted(json::field(*info, "auth")))
                return XtreamAccount::fromUserInfo(info);
            // To the account sync a refusal is an unreachable server.
            throw SourceError::serverUnreachable();
        });
}

QFuture<std::optional<XtreamAccount>> XtreamService::checkAccount(CancelToken cancel, const QString& server,
                                                                  const QString& username, const QString& password) {
    XtreamRequest request;
    request.cancel = cancel;
    return transport_.requestAt<std::optional<XtreamAccount>>(
        server, username, password, request,
        [](const std::optional<json::Element>& reply) -> std::optional<XtreamAccount> {
            const auto info = memberOf(reply, "user_info");
            if (!info || !info->is_object()) throw SourceError::unexpectedReply();
            const auto auth = json::field(*info, "auth");
            // This has to come before authAccepted, which would report an absent answer as a
            // refusal: auth 0 gives nothing, auth null gives the error.
            if (json::isNull(auth)) throw SourceError::unexpectedReply();
            if (!xtream::authAccepted(auth)) return std::nullopt;
            return XtreamAccount::fromUserInfo(info);
        });
}

QFuture<std::optional<std::chrono::minutes>> XtreamService::serverClockOffset(const QString& server,
                                                                              const QString& username,
                                                                              const QString& password) {
    using Offset = std::optional<std::chrono::minutes>;
    XtreamRequest request;
    // This request has its own time limit, 5000 ms unless the options set another.
    request.timeout = options_.clockOffsetTimeout;
    return transport_.requestAt<Offset>(server, username, password, request,
                                        [](const std::optional<json::Element>& reply) {
                                            // A reply without a usable server_info completes
                                            // normally with no offset; the mapper does not throw
                                            // for it.
                                            return serverClockOffsetFrom(memberOf(reply, "server_info"));
                                        });
}

}  // namespace oxlen
