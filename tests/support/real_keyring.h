#pragma once

// Makes sure a Secret Service answers on the session bus for the tests that use the real keyring.
// When none does, one keyring daemon is started (unlocked with an empty password, in a temporary
// home); it goes away with the bus. Test programs run in parallel, so one at a time checks and
// starts, under a lock per bus.

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace oxlen::test {

struct RealKeyringSession {
    // Call once per suite (SetUpTestSuite); then skipReason() or startFailure() tell what failed.
    static void ensure();
    // Set without a session bus: the test is skipped.
    static const QByteArray& skipReason();
    // Set when a bus exists but no keyring could be made to answer: the test fails.
    static const QByteArray& startFailure();
    // What the Secret Service itself holds, asked over the bus item by item (not through any
    // index of our own): the attributes of every item of every collection, one text per item.
    // Nothing when the service cannot be asked; an item deleted while it is asked is left out.
    static std::optional<QStringList> itemAttributes();
};

}  // namespace oxlen::test
