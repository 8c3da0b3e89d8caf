#pragma once

// A portal client on the real HTTP client against the fake portal, with hand-moved timers.

#include "core/net/http_client.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_service.h"
#include "support/fake_stalker_portal.h"
#include "support/manual_time.h"
#include "support/source_error_testing.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace oxlen::test {

inline void PrintTo(const StalkerQuery& query, std::ostream* os) {
    for (const auto& [k, v] : query) *os << k.toStdString() << "=" << v.toStdString() << " ";
}

// Runs the event loop natively until the future has finished (bounded): for long request chains,
// where polling the loop would cost more than the requests.
template <class T>
std::optional<T> runUntilFinished(QFuture<T> future, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(scaled(limit), &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
    }
    return value(future, std::chrono::milliseconds(0));
}

inline StalkerQuery query(const char* type, const char* action) {
    return {{QString::fromLatin1(type), QString::fromLatin1(action)}};
}

inline StalkerQuery typeAction(const char* type, const char* action) {
    return {{QStringLiteral("type"), QString::fromLatin1(type)},
            {QStringLiteral("action"), QString::fromLatin1(action)}};
}

class StalkerFixture : public ::testing::Test {
protected:
    StalkerFixture() { limits.timeLimit = std::chrono::seconds(5); }

    StalkerAccount account(const QString& path = QStringLiteral("/stalker_portal/c/")) const {
        return {portal.portal(path), QString::fromLatin1(FakeStalkerPortal::kMac)};
    }
    std::shared_ptr<StalkerClient> makeClient(std::optional<StalkerAccount> which = std::nullopt) {
        // Request time limits run on real timers: the tests that reach them set short limits.
        return std::make_shared<StalkerClient>(which.value_or(account()), *http, QtTimers::instance(), &context,
                                               utcOffset(), limits);
    }
    std::shared_ptr<StalkerPager> makePager(const std::shared_ptr<StalkerClient>& client,
                                            std::optional<CancelToken> cancel = std::nullopt,
                                            StalkerPager::Progress progress = {}) {
        return std::make_shared<StalkerPager>(client, StalkerCancelScope(cancel), std::make_shared<StalkerPool>(4),
                                              timers, std::chrono::seconds(2), std::move(progress));
    }
    static int utcOffset() { return QDateTime::currentDateTime().offsetFromUtc(); }

    // The js of a call as compact JSON.
    std::optional<QByteArray> callJson(const std::shared_ptr<StalkerClient>& client, StalkerQuery q,
                                       bool falseIsAuthFailure = true) {
        auto js = value(client->call(std::move(q), StalkerCancelScope(), falseIsAuthFailure));
        if (!js) return std::nullopt;
        return js->isNone() ? QByteArray("none") : js->toJson();
    }

    FakeStalkerPortal portal;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    QObject context;
    ManualClock clock;
    ManualTimers timers{&clock};
    StalkerLimits limits;
};

// A portal service over the fixture's client, timers and clock.
class StalkerServiceFixture : public StalkerFixture {
protected:
    StalkerServiceFixture() {
        StalkerServiceOptions options;
        options.client = http.get();
        options.timers = &timers;
        options.requestTimers = &QtTimers::instance();  // short real limits where a test reaches them
        options.clock = &clock;
        options.limits = limits;
        service = std::make_unique<StalkerService>(options);
    }
    ~StalkerServiceFixture() override { service.reset(); }

    std::unique_ptr<StalkerService> service;
};

}  // namespace oxlen::test
