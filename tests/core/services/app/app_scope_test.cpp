/*
 * Checks how often views are rebuilt when a controller notifies, depending on whether they read it
 * through of(), read() or select(). A notification builds nothing by itself: the scope marks its
 * dependents while Qt events are processed, and the fixture then plays the frame by building the
 * marked views. Tests change the controller, call notify() and compare build counts, which start
 * at 1 because a view builds in its constructor.
 */
#include "core/services/app/app_scope.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using oxlen::ChangeNotifier;

struct Controller : ChangeNotifier {
    int a = 0;
    int b = 0;
    bool failB = false;
};

// A view: builds when created and whenever it was marked, reading the controller as told.
struct View : QObject, oxlen::AppScopeDependent {
    std::function<void(View&)> onBuild;
    int builds = 0;
    bool marked = false;
    explicit View(QObject* parent, std::function<void(View&)> f) : QObject(parent), onBuild(std::move(f)) { build(); }
    void markNeedsRebuild() override { marked = true; }
    bool isMarkedForRebuild() const override { return marked; }
    void build() {
        // Cleared before the callback, so a mark that arrives during the build survives and leads
        // to another build.
        marked = false;
        ++builds;
        onBuild(*this);
    }
};

class AppScope : public ::testing::Test {
protected:
    Controller controller;
    QObject root;
    // The root owns the scope and the scope owns the views. The controller is declared before the
    // root, so it is destroyed after them.
    oxlen::AppScope* scope = new oxlen::AppScope(&controller, &root);
    std::vector<View*> views;

    View* view(std::function<void(View&)> f) {
        views.push_back(new View(scope, std::move(f)));
        return views.back();
    }
    // Notifies and lets the frame run: the scope tests its dependents, marked views build.
    void notify() {
        controller.notifyListeners();
        settle();
    }
    // Marks are set during the first event passes, so building any earlier would miss them. The
    // last passes run what the builds queued before a test looks at the counts.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        for (View* v : views)
            if (v->marked) v->build();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    static int selectA(View& v) { return oxlen::AppScope::select<Controller>(&v, [](Controller& c) { return c.a; }); }
    static int selectB(View& v) {
        return oxlen::AppScope::select<Controller>(&v, [](Controller& c) {
            if (c.failB) throw std::runtime_error("b");
            return c.b;
        });
    }
};

TEST_F(AppScope, OfRebuildsOnEveryNotificationReadNever) {
    View* depends = view([](View& v) { oxlen::AppScope::of<Controller>(&v); });
    View* reads = view([](View& v) { oxlen::AppScope::read<Controller>(&v); });
    notify();
    notify();
    EXPECT_EQ(depends->builds, 3);
    EXPECT_EQ(reads->builds, 1);
}

TEST_F(AppScope, SelectRebuildsOnlyWhenItsValueChanges) {
    View* v = view([](View& self) { selectA(self); });
    notify();
    EXPECT_EQ(v->builds, 1);
    controller.a = 1;
    notify();
    EXPECT_EQ(v->builds, 2);
    controller.b = 5;
    notify();
    EXPECT_EQ(v->builds, 2);
}

TEST_F(AppScope, OfOnceStaysUnconditional) {
    bool useOf = true;
    // The first rebuild calls just select(), yet the second notification builds again: one build
    // at creation plus two makes 3. The of() dependency outlives the build that made it.
    View* v = view([&](View& self) {
        if (useOf) oxlen::AppScope::of<Controller>(&self);
        selectA(self);
    });
    useOf = false;
    notify();  // b unchanged, a unchanged: still rebuilds
    notify();
    EXPECT_EQ(v->builds, 3);
}

// A throw while the scope tests the selector counts as a change. Once it stops, the value is
// compared with the 0 selected before the throws, so the count stays 3 until b becomes 1.
TEST_F(AppScope, ThrowingSelectorRebuildsUntilItStops) {
    View* v = view([](View& self) {
        try {
            selectB(self);
        } catch (...) {
        }
    });
    controller.failB = true;
    notify();
    EXPECT_EQ(v->builds, 2);
    notify();
    EXPECT_EQ(v->builds, 3);
    controller.failB = false;
    notify();  // it stopped throwing and its value is what it was
    EXPECT_EQ(v->builds, 3);
    controller.b = 1;
    notify();
    EXPECT_EQ(v->builds, 4);
    notify();
    EXPECT_EQ(v->builds, 4);
}

TEST_F(AppScope, OnlyTheLastBuildsSelectorsCount) {
    bool both = true;
    View* v = view([&](View& self) {
        selectA(self);
        if (both) selectB(self);
    });
    settle();
    controller.b = 1;
    notify();
    EXPECT_EQ(v->builds, 2);  // either value rebuilds it
    // Flipping the flag rebuilds nothing; the change of a causes the build that leaves b out.
    both = false;
    controller.a = 1;
    notify();
    EXPECT_EQ(v->builds, 3);
    controller.b = 2;  // no longer selected
    notify();
    EXPECT_EQ(v->builds, 3);
}

TEST_F(AppScope, MarkedDependentIsNotTestedAgain) {
    int selectorRuns = 0;
    View* v = view([&](View& self) {
        oxlen::AppScope::select<Controller>(&self, [&](Controller& c) {
            ++selectorRuns;
            return c.a;
        });
    });
    controller.a = 1;
    controller.notifyListeners();
    // Events run here without settle(), which would build the view and clear the mark this test
    // needs.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(v->marked);
    const int runs = selectorRuns;
    controller.a = 2;
    controller.notifyListeners();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(selectorRuns, runs);
}

TEST_F(AppScope, AnotherControllerRebuildsEveryDependent) {
    View* v = view([](View& self) { selectA(self); });
    // Its a is 0 as well, so comparing selected values would find no change, yet the view is built
    // again.
    Controller other;
    scope->setController(&other);
    settle();
    EXPECT_EQ(v->builds, 2);
    controller.a = 7;
    controller.notifyListeners();  // the old one is no longer heard
    settle();
    EXPECT_EQ(v->builds, 2);
    other.a = 7;
    other.notifyListeners();
    settle();
    EXPECT_EQ(v->builds, 3);
}

TEST_F(AppScope, WithoutAScopeAbove) {
    QObject outside;
    EXPECT_THROW(oxlen::AppScope::of(&outside), oxlen::NoAppScope);
    EXPECT_THROW(oxlen::AppScope::read(&outside), oxlen::NoAppScope);
    EXPECT_EQ(oxlen::AppScope::maybeRead(&outside), nullptr);
    QObject inside(scope);
    EXPECT_EQ(oxlen::AppScope::maybeRead<Controller>(&inside), &controller);
}

TEST_F(AppScope, DestroyedDependentIsForgotten) {
    View* v = view([](View& self) { oxlen::AppScope::of(&self); });
    // settle() walks this list, so the pointer must leave it before the view is deleted.
    views.clear();
    delete v;
    notify();  // no call into the deleted view
    SUCCEED();
}

}  // namespace
