// The guide scope in a real window: which service the views below a scope see, through nested
// scopes with and without a service, and how the views' binding follows a scope given another
// service, a service that goes and a view placed elsewhere.
#include "features/desktop/tv_guide_scope.h"

#include "core/net/http_client.h"
#include "core/services/guide/tv_guide_service.h"

#include "desktop_views_support.h"
#include "support/manual_time.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen::desktop_views {
namespace {

// The bindings named `seen` let a test compare what a view was told with what a direct lookup
// finds. In the inner scope, `between.parent` is the outer scope and its parent is the root item
// that holds `innerService`, so another item wrapped around `between` would break that path.
const char* const kTree = R"(
import QtQuick
import Oxlen

Item {
    property QtObject outerService: null
    property QtObject innerService: null

    TvGuideScope {
        objectName: "outer"
        service: parent.outerService

        Item {
            id: between
            objectName: "between"
            property QtObject seen: TvGuideScope.service

            TvGuideScope {
                objectName: "inner"
                service: between.parent.parent.innerService

                Item {
                    objectName: "deep"
                    property QtObject seen: TvGuideScope.service
                }
            }
        }
    }
    Item {
        objectName: "outside"
        property QtObject seen: TvGuideScope.service
    }
}
)";

class TvGuideScopeTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `root`
    // without checking it.
    void SetUp() override {
        root = screen.loadText(kTree);
        ASSERT_NE(root, nullptr) << screen.errors().toStdString();
    }
    std::unique_ptr<TvGuideService> service() {
        return std::make_unique<TvGuideService>(*http, clock, timers, TvGuideServiceOptions{});
    }
    QQuickItem* item(const char* name) { return test::findItem(root, QString::fromLatin1(name)); }
    // Reads the value the QML binding last produced and does not ask the scope, so it goes stale
    // if a change is not announced. The name must exist in the tree.
    QObject* seen(const char* name) { return item(name)->property("seen").value<QObject*>(); }
    void give(const char* which, QObject* service) { root->setProperty(which, QVariant::fromValue(service)); }

    // The timers take the clock's address, so the clock is declared before them. The window is
    // destroyed ahead of all three.
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualClock clock;
    test::ManualTimers timers{&clock};
    test::ScreenWindow screen{QSize(200, 200)};
    QQuickItem* root = nullptr;
};

TEST_F(TvGuideScopeTest, ViewsSeeTheNearestScopeThatHoldsAServiceAndTheEmptyGuideWithoutOne) {
    const std::unique_ptr<TvGuideService> a = service(), b = service();
    struct Case {
        TvGuideService* outer;
        TvGuideService* inner;
        TvGuideService* between;
        TvGuideService* deep;
    };
    // The tree is not reloaded between cases, so each one also tests the change from the last.
    // From the second to the third, the outer scope loses a while the inner one gains b:
    // `between`, above the inner scope, then sees nothing and `deep` sees b.
    for (const Case& c : {Case{nullptr, nullptr, nullptr, nullptr}, Case{a.get(), nullptr, a.get(), a.get()},
                          Case{nullptr, b.get(), nullptr, b.get()}, Case{a.get(), b.get(), a.get(), b.get()}}) {
        SCOPED_TRACE(testing::Message() << "outer " << (c.outer ? "a" : "none") << ", inner "
                                        << (c.inner ? "b" : "none"));
        give("outerService", c.outer);
        give("innerService", c.inner);
        // The last pair spells out its type because a bare nullptr would deduce a different pair,
        // and the list needs a single element type.
        for (const auto& [name, expected] : {std::pair{"between", c.between}, std::pair{"deep", c.deep},
                                             std::pair<const char*, TvGuideService*>{"outside", nullptr}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(TvGuideScope::maybeOf(item(name)), expected);
            TvGuide& guide = TvGuideScope::of(item(name));
            // The cast gives both branches one pointer type. Without a service the reference is to
            // the shared empty guide.
            EXPECT_EQ(&guide, expected ? static_cast<TvGuide*>(expected) : &EmptyTvGuide::instance());
            // The view's binding has followed.
            EXPECT_EQ(seen(name), expected);
        }
    }
}

TEST_F(TvGuideScopeTest, AServiceThatGoesOrAViewPlacedElsewhereIsSeenAtOnce) {
    auto a = service();
    const auto b = service();
    give("outerService", a.get());
    give("innerService", b.get());
    ASSERT_EQ(seen("deep"), b.get());
    EXPECT_EQ(seen("between"), a.get());

    // The outer service goes: the scope holds none.
    a.reset();
    // Nothing was assigned to `outerService` since the reset, so the null comes from the service's
    // destruction alone.
    EXPECT_EQ(seen("between"), nullptr);
    EXPECT_EQ(TvGuideScope::maybeOf(item("between")), nullptr);
    EXPECT_EQ(&TvGuideScope::of(item("between")), &EmptyTvGuide::instance());

    // Placed outside every scope, the view has no guide; back inside, the inner one again.
    QQuickItem* deep = item("deep");
    QQuickItem* inner = item("inner");
    // This changes the visual parent and leaves QObject ownership alone, so the lookup has to
    // follow item parents. `innerService` is still b throughout.
    deep->setParentItem(item("outside"));
    EXPECT_EQ(seen("deep"), nullptr);
    deep->setParentItem(inner);
    EXPECT_EQ(seen("deep"), b.get());
}

}  // namespace
}  // namespace oxlen::desktop_views
