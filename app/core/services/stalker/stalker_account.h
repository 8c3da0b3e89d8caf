#pragma once

#include <QDebug>
#include <QString>

namespace oxlen {

// A portal source's address and MAC, as its caller stored them. Its text form never shows either.
struct StalkerAccount {
    QString portal;
    QString mac;

    bool operator==(const StalkerAccount&) const = default;
    QString toString() const { return QStringLiteral("StalkerAccount"); }
};

inline QDebug operator<<(QDebug debug, const StalkerAccount&) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "StalkerAccount";
    return debug;
}

}  // namespace oxlen
