/*
 * Turns catalog read failures into text and decides which source ids may name a file. Both printed
 * forms are built on catalogReadFailureName, so they stay in step.
 */
#include "core/services/storage/storage_errors.h"

namespace oxlen {

QString catalogReadFailureName(CatalogReadFailure failure) {
    return failure == CatalogReadFailure::io ? QStringLiteral("io") : QStringLiteral("corrupt");
}

QString toText(CatalogReadFailure failure) {
    return QStringLiteral("CatalogReadFailure.") + catalogReadFailureName(failure);
}

CatalogReadException::CatalogReadException(CatalogReadFailure failure)
    : failure_(failure), what_(("CatalogReadException(" + catalogReadFailureName(failure) + ")").toUtf8()) {}

// One bad character rejects the whole id: "../a" fails at its first dot. Ranges are compared as
// ASCII, so "é" fails too.
bool isSafeSourceId(const QString& id) {
    if (id.isEmpty()) return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace oxlen
