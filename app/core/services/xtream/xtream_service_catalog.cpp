// Catalog loads: the account request, then the three lists and their three category lists in
// parallel, then the lists mapped to items (on workers for large bodies).

#include "core/services/xtream/xtream_fields.h"
#include "core/services/xtream/xtream_service.h"

#include <array>

namespace oxlen {

namespace {

// This array, the two action arrays below and the slots of CatalogLoad share one index: 0 is live,
// 1 is movie, 2 is series. finishCatalog also reads outcomes 0, 1 and 2 as live, movies and
// series, so a change of order has to be made in all of these places.
constexpr std::array<MediaKind, 3> kListKinds{MediaKind::live, MediaKind::movie, MediaKind::series};
const char* const kListActions[] = {"get_live_streams", "get_vod_streams", "get_series"};
const char* const kCategoryActions[] = {"get_live_categories", "get_vod_categories", "get_series_categories"};

// Only the account request reports that the server could not be reached at all.
std::exception_ptr afterResponse(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        // By the time a list is requested the account request has been answered, so a failed
        // connect is reported as serverUnreachable instead. Other errors, SourceError or not, pass
        // through unchanged.
        if (e.detail() == SourceErrorDetail::connectFailed)
            return std::make_exception_ptr(SourceError::serverUnreachable());
        return error;
    } catch (...) {
        return error;
    }
}

// Narrows any exception to a SourceError, because load results report nothing else. The caller
// picks the substitute for foreign exceptions: serverUnreachable when a load fails,
// undecodableReply when a list could not be parsed.
SourceError asSourceError(const std::exception_ptr& error, const SourceError& otherwise) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e;
    } catch (...) {
        return otherwise;
    }
}

}  // namespace

// State of one load, held through shared_ptr by the pending continuations. The two counters are
// plain ints without a lock, so they rely on those continuations running one at a time on the
// service's context.
struct XtreamService::CatalogLoad {
    QUrl base;
    QString username;
    QString password;
    CancelToken cancel;
    CatalogMode mode = CatalogMode::strict;
    XtreamAccount account;

    QPromise<XtreamCatalog> promise;
    // Set by whichever of fail and succeed comes first; later calls return without touching the
    // promise, which can be finished just once. The destructor's call to fail therefore does
    // nothing after a normal end.
    bool finished = false;

    // The six requests: the list bodies, then the category maps.
    struct ListSlot {
        // Unset means the request failed. An empty reply still sets it and goes on to the parser.
        std::optional<QByteArray> body;
        std::exception_ptr failed;  // add mode: raised again when the kind is parsed
    };
    std::array<ListSlot, 3> lists;
    // A map whose request failed keeps its default value. Outside strict mode the items of that
    // kind are then mapped with it, and the failure is not reported.
    std::array<XtreamCategories, 3> categories;
    // Must equal the number of requests startListRequests sends, three lists plus three category
    // maps. A larger number would leave the load waiting, a smaller one would start parsing before
    // the last replies are in.
    int requestsLeft = 6;
    std::exception_ptr firstFailure;  // strict mode, by time

    // One parsed kind: items on success, error otherwise. In available mode a failure is stored as
    // an empty list, so error stays null there.
    struct Outcome {
        std::optional<MediaList> items;
        std::exception_ptr error;
    };
    std::array<Outcome, 3> outcomes;
    int parsesLeft = 3;

    void fail(std::exception_ptr error) {
        if (finished) return;
        finished = true;
        promise.setException(std::make_exception_ptr(asSourceError(error, SourceError::serverUnreachable())));
        promise.finish();
    }
    void succeed(XtreamCatalog catalog) {
        if (finished) return;
        finished = true;
        promise.addResult(std::move(catalog));
        promise.finish();
    }
    // A load whose service went away ends like any other failed load: with a SourceError.
    ~CatalogLoad() { fail(std::make_exception_ptr(SourceError::serverUnreachable())); }
};

// Strict: one failed list request, category request or parse fails the whole load.
QFuture<XtreamCatalog> XtreamService::load(const QString& server, const QString& username, const QString& password,
                                           CancelToken cancel) {
    return loadCatalog(server, username, password, cancel, CatalogMode::strict);
}

// Add: a failed list is named in missingKinds and the load still succeeds, unless all three lists
// failed or the load was cancelled.
QFuture<XtreamCatalog> XtreamService::loadForAdd(const QString& server, const QString& username,
                                                 const QString& password, CancelToken cancel) {
    return loadCatalog(server, username, password, cancel, CatalogMode::add);
}

// Available: once the account is accepted, a list that fails comes back empty and the load
// succeeds.
QFuture<XtreamCatalog> XtreamService::loadAvailable(const QString& server, const QString& username,
                                                    const QString& password, CancelToken cancel) {
    return loadCatalog(server, username, password, cancel, CatalogMode::available);
}

QFuture<XtreamCatalog> XtreamService::loadCatalog(const QString& server, const QString& username,
                                                  const QString& password, const CancelToken& cancel,
                                                  CatalogMode mode) {
    auto load = std::make_shared<CatalogLoad>();
    try {
        load->base = XtreamTransport::baseUri(server);
    } catch (...) {
        // The promise has not been started yet, so the destructor must be kept from settling it.
        // The caller gets its error from the separate failed future.
        load->finished = true;
        return failedFuture<XtreamCatalog>(std::current_exception());
    }
    load->username = username;
    load->password = password;
    load->cancel = cancel;
    load->mode = mode;
    load->promise.start();
    QFuture<XtreamCatalog> result = load->promise.future();

    const Clock* clock = clock_;
    XtreamRequest request;
    request.cancel = cancel;
    // A reply that is missing, is no object or lacks an accepted user_info ends in authError,
    // which also receives whatever info was found and the current time. No list is requested in
    // that case.
    auto account = transport_.request<XtreamAccount>(
        load->base, username, password, request, [clock](const std::optional<json::Element>& reply) {
            std::optional<json::Element> info;
            if (reply && reply->is_object()) info = json::field(*reply, "user_info");
            if (info && info->is_object() && xtream::authAccepted(json::field(*info, "auth")))
                return XtreamAccount::fromUserInfo(info);
            throw xtream::authError(info, clock->now());
        });
    thenOn(account, context_.get(), [this, load](QFuture<XtreamAccount> done) {
        try {
            load->account = done.result();
        } catch (...) {
            load->fail(std::current_exception());
            return;
        }
        startListRequests(load);
    });
    return result;
}

void XtreamService::startListRequests(const std::shared_ptr<CatalogLoad>& load) {
    // Runs once per request, in whatever order the replies come. Strict mode also waits for all
    // six after a failure and then reports the one that came first, not the one in the lowest
    // slot.
    auto settle = [this, load](std::exception_ptr error, auto store) {
        if (error) {
            error = afterResponse(error);
            if (load->mode == CatalogMode::strict && !load->firstFailure) load->firstFailure = error;
        } else {
            store();
        }
        if (--load->requestsLeft == 0) {
            if (load->mode == CatalogMode::strict && load->firstFailure) return load->fail(load->firstFailure);
            parseLists(load);
        }
    };

    XtreamRequest list;
    list.cancel = load->cancel;
    for (int i = 0; i < 3; ++i) {
        list.action = QString::fromLatin1(kListActions[i]);
        // Lists are fetched as raw bytes, so that parseLists can choose where to decode them. The
        // request object can be reused in the next round because its address is built during this
        // call.
        auto bytes = transport_.requestBytes(load->base, load->username, load->password, list);
        thenOn(bytes, context_.get(), [load, settle, i](QFuture<QByteArray> done) {
            QByteArray body;
            std::exception_ptr error;
            try {
                body = done.result();
            } catch (...) {
                error = std::current_exception();
            }
            // settle does not know the slot, so add mode keeps the error here for parseLists to
            // raise under the right kind.
            if (error && load->mode == CatalogMode::add) load->lists[i].failed = afterResponse(error);
            settle(error, [&] { load->lists[i].body = std::move(body); });
        });
    }

    XtreamRequest categories;
    categories.cancel = load->cancel;
    categories.blankIsNull = true;
    for (int i = 0; i < 3; ++i) {
        categories.action = QString::fromLatin1(kCategoryActions[i]);
        auto map = transport_.request<XtreamCategories>(
            load->base, load->username, load->password, categories,
            [](const std::optional<json::Element>& reply) { return xtream::categoryMap(reply); });
        thenOn(map, context_.get(), [load, settle, i](QFuture<XtreamCategories> done) {
            XtreamCategories value;
            std::exception_ptr error;
            try {
                value = done.result();
            } catch (...) {
                error = std::current_exception();
            }
            settle(error, [&] { load->categories[i] = std::move(value); });
        });
    }
}

void XtreamService::parseLists(const std::shared_ptr<CatalogLoad>& load) {
    const bool available = load->mode == CatalogMode::available;
    // Small bodies are recorded while the loop below still runs, large ones later. Each slot
    // counts down once, so with live on a worker and the other two decoded in place the counter
    // goes 3, 2, 1 and reaches 0 when live arrives.
    auto record = [this, load, available](int i, QFuture<MediaList> parsed) {
        auto& outcome = load->outcomes[i];
        try {
            outcome.items = parsed.result();
        } catch (...) {
            if (available)
                outcome.items = MediaList();
            else
                outcome.error =
                    std::make_exception_ptr(asSourceError(std::current_exception(), SourceError::undecodableReply()));
        }
        if (--load->parsesLeft == 0) finishCatalog(load);
    };

    for (int i = 0; i < 3; ++i) {
        auto& slot = load->lists[i];
        const XtreamCategories categories = std::move(load->categories[i]);
        QFuture<MediaList> parsed;
        // Set in add mode only. Raising the request's own error keeps its code, where the branch
        // below would give unexpectedReply.
        if (slot.failed) {
            parsed = failedFuture<MediaList>(std::exchange(slot.failed, nullptr));
        } else if (!slot.body) {
            // Reached in available mode after a failed list request; record turns the error into
            // an empty list. Strict mode has already ended the load by then.
            parsed = failedFuture<MediaList>(std::make_exception_ptr(SourceError::unexpectedReply()));
        } else {
            // The bytes are taken out of the slot so that the load does not keep them during and
            // after the parse.
            QByteArray body = std::move(*slot.body);
            slot.body.reset();
            const MediaKind kind = kListKinds[i];
            // A body exactly at the limit is still decoded in place. The worker's lambda owns its
            // inputs and touches neither the service nor the load.
            if (body.size() > transport_.limits().eventLoopDecodeLimit) {
                parsed = runOnWorker([body = std::move(body), categories, kind] {
                    return xtream::parseListJob(body, categories, kind);
                });
            } else {
                parsed = attempt([&] { return xtream::parseListJob(body, categories, kind); });
            }
        }
        if (parsed.isFinished()) {
            record(i, parsed);
        } else {
            thenOn(parsed, context_.get(), [record, i](QFuture<MediaList> done) { record(i, done); });
        }
    }
}

void XtreamService::finishCatalog(const std::shared_ptr<CatalogLoad>& load) {
    XtreamCatalog catalog;
    if (load->mode == CatalogMode::add) {
        // Add mode tolerates failed lists, so without this check a cancel halfway would pass for a
        // catalog with missing kinds.
        if (load->cancel.isCancelled()) return load->fail(std::make_exception_ptr(SourceError::serverUnreachable()));
        for (int i = 0; i < 3; ++i)
            if (load->outcomes[i].error) catalog.missingKinds.insert(kListKinds[i]);
    }
    const bool allFailed = std::all_of(load->outcomes.begin(), load->outcomes.end(),
                                       [](const CatalogLoad::Outcome& o) { return bool(o.error); });
    if (load->mode == CatalogMode::strict || (load->mode == CatalogMode::add && allFailed)) {
        // Goes by slot, not by time: with live and series both failed, the live error is the one
        // reported.
        for (const auto& outcome : load->outcomes)
            if (outcome.error) return load->fail(outcome.error);
    }
    // In add mode a failed kind has no items and becomes an empty list, next to its entry in
    // missingKinds.
    catalog.live = std::move(load->outcomes[0].items).value_or(MediaList());
    catalog.movies = std::move(load->outcomes[1].items).value_or(MediaList());
    catalog.series = std::move(load->outcomes[2].items).value_or(MediaList());
    catalog.account = load->account;
    load->succeed(std::move(catalog));
}

}  // namespace oxlen
