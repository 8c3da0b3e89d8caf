// Short and catch-up guide listings of one channel.

#include "core/services/xtream/xtream_service.h"

namespace oxlen {

// Hands the server text as typed to requestAt, so unlike the series calls there is no base address
// to prepare here. The limit goes into the query unchanged; no range is enforced at this point.
QFuture<QList<XtreamEpgListing>> XtreamService::loadShortEpg(const QString& server, const QString& username,
                                                             const QString& password, const QString& streamId,
                                                             int limit, CancelToken cancel) {
    using Listings = QList<XtreamEpgListing>;
    XtreamRequest request;
    request.action = QStringLiteral("get_short_epg");
    request.extra = {{QStringLiteral("stream_id"), streamId}, {QStringLiteral("limit"), QString::number(limit)}};
    request.cancel = cancel;
    return transport_.requestAt<Listings>(server, username, password, request, &XtreamEpgListing::parseShortEpg);
}

// The window is not part of the request: the server is asked with the stream id alone, and the
// window and the moment are applied to its reply by parseCatchupEpg.
QFuture<QList<XtreamEpgListing>> XtreamService::loadCatchupEpg(const QString& server, const QString& username,
                                                               const QString& password, const QString& streamId,
                                                               std::chrono::milliseconds window, CancelToken cancel,
                                                               std::optional<QDateTime> now) {
    using Listings = QList<XtreamEpgListing>;
    XtreamRequest request;
    request.action = QStringLiteral("get_simple_data_table");
    request.extra = {{QStringLiteral("stream_id"), streamId}};
    request.cancel = cancel;
    // The lambda runs when the reply is in, so it takes the clock pointer and not the service. The
    // clock has to live at least as long as the request.
    const Clock* clock = clock_;
    return transport_.requestAt<Listings>(
        server, username, password, request, [window, now, clock](const std::optional<json::Element>& reply) {
            // Without a given moment, the one at which the reply arrived.
            return XtreamEpgListing::parseCatchupEpg(reply, window, now.value_or(clock->now()));
        });
}

}  // namespace oxlen
