#pragma once

// The owner's key of a long operation: the active profile and the generation it had when the
// operation started. A result whose token is no longer valid is dropped, never committed.

#include <QString>

#include <functional>

namespace oxlen {

struct OwnershipToken {
    int generation = 0;
    QString profileId;

    bool operator==(const OwnershipToken& other) const = default;
};

// True while the token still names the active profile and its current generation; the
// application controller supplies it.
using OwnershipValidator = std::function<bool(const OwnershipToken&)>;

}  // namespace oxlen
