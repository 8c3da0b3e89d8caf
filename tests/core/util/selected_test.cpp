/*
 * Checks a value that is read again whenever a notifier signals and whose listener hears of it
 * when the new reading differs from the last. The fixture holds the notifier and a switch that
 * makes reads throw; its helper ties a test's own int and counter to a new selection. Tests change
 * the int, fire the notifier, then look at the counter and the kept value. The later ones cover
 * two selections on one notifier and either side being destroyed first.
 */
#include "core/util/selected.h"

#include "core/util/change_notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using oxlen::ChangeNotifier;
using oxlen::Selected;

// A value read on a notifier's signal, and how often its listener heard of a change.
class SelectedTest : public ::testing::Test {
protected:
    // Both ints are captured by reference, so a test must declare them before the selection it
    // gets back, which then goes first.
    std::unique_ptr<Selected<int>> select(ChangeNotifier& on, int& value, int& heard) {
        return std::make_unique<Selected<int>>(
            &on, &ChangeNotifier::changed,
            [&value, this] {
                if (failing) throw std::runtime_error("unreadable");
                return value;
            },
            [&heard] { ++heard; });
    }

    ChangeNotifier notifier;
    bool failing = false;
};

TEST_F(SelectedTest, OnlyAReadThatDiffersIsHeard) {
    int value = 1;
    int heard = 0;
    const auto selected = select(notifier, value, heard);
    EXPECT_EQ(selected->value(), 1);
    notifier.notifyListeners();
    EXPECT_EQ(heard, 0);  // read again, equal
    value = 2;
    notifier.notifyListeners();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(selected->value(), 2);
    notifier.notifyListeners();
    EXPECT_EQ(heard, 1);
}

TEST_F(SelectedTest, AThrowingReadCountsAsAChangeEveryTimeAndKeepsTheLastValue) {
    int value = 1;
    int heard = 0;
    const auto selected = select(notifier, value, heard);
    failing = true;
    notifier.notifyListeners();
    notifier.notifyListeners();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(selected->value(), 1);
    // The comparison is with the last value that was read, 1, and not with the failure, so this
    // recovery is silent.
    failing = false;
    notifier.notifyListeners();  // readable again and as it was: nothing changed
    EXPECT_EQ(heard, 2);
    value = 3;
    notifier.notifyListeners();
    EXPECT_EQ(heard, 3);
}

TEST_F(SelectedTest, AFirstReadThatThrowsLeavesNoValueAndTheFirstGoodReadIsHeard) {
    // Set before select(), because construction already takes the first read.
    failing = true;
    int value = 5;
    int heard = 0;
    const auto selected = select(notifier, value, heard);
    EXPECT_FALSE(selected->value());
    failing = false;
    notifier.notifyListeners();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(selected->value(), 5);
}

TEST_F(SelectedTest, OnlyItsOwnSignalReadsAgainAndTwoSelectionsAreHeardApart) {
    ChangeNotifier other;
    int a = 0;
    int b = 0;
    int heardA = 0;
    int heardB = 0;
    const auto first = select(notifier, a, heardA);
    const auto second = select(notifier, b, heardB);
    a = 1;
    other.notifyListeners();
    EXPECT_EQ(heardA, 0);  // another signal: not read
    notifier.notifyListeners();
    EXPECT_EQ(heardA, 1);
    EXPECT_EQ(heardB, 0);
    b = 1;
    notifier.notifyListeners();
    // Both selections read again, but the first still finds 1 and stays silent.
    EXPECT_EQ(heardA, 1);
    EXPECT_EQ(heardB, 1);
}

TEST_F(SelectedTest, TheListenerMayDestroyItAndNoneIsHeardAfterItIsGone) {
    int value = 0;
    int heard = 0;
    // Declared empty first so that the listener can capture it by reference and reset it later.
    std::unique_ptr<Selected<int>> selected;
    selected = std::make_unique<Selected<int>>(
        &notifier, &ChangeNotifier::changed, [&] { return value; },
        [&] {
            ++heard;
            // This runs inside the selection's own notification, so Selected must not touch its
            // members once the listener has returned.
            selected.reset();
        });
    value = 1;
    notifier.notifyListeners();
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(selected);
    value = 2;
    notifier.notifyListeners();
    EXPECT_EQ(heard, 1);

    // A throwing listener goes no further than the signal.
    const Selected<int> throwing(
        &notifier, &ChangeNotifier::changed, [&] { return value; }, [] { throw std::runtime_error("listener"); });
    value = 3;
    EXPECT_NO_THROW(notifier.notifyListeners());
    // The new reading is kept even though the listener threw.
    EXPECT_EQ(throwing.value(), 3);
}

TEST_F(SelectedTest, ASenderThatGoesFirstTakesTheConnectionWithIt) {
    auto sender = std::make_unique<ChangeNotifier>();
    int value = 0;
    int heard = 0;
    const auto selected = select(*sender, value, heard);
    // The selection now outlives its sender, and its destructor runs at the end of the test with
    // the connection already gone.
    sender.reset();
    EXPECT_EQ(selected->value(), 0);  // nothing left to hear, nothing to undo
}

}  // namespace
