#pragma once

#include <QString>

namespace oxlen {

// An account's user name and password; empty members when not stored.
struct SourceCredentials {
    QString username;
    QString password;
    bool operator==(const SourceCredentials&) const = default;
};

}  // namespace oxlen
