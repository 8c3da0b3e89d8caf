/*
 * Gives list errors their text forms and builds the exception that carries one.
 */
#include "core/models/saved_list.h"

namespace oxlen {

QString extraListErrorName(ExtraListError error) {
    switch (error) {
        case ExtraListError::busy: return QStringLiteral("busy");
        case ExtraListError::duplicateName: return QStringLiteral("duplicateName");
        case ExtraListError::full: return QStringLiteral("full");
        case ExtraListError::invalidName: return QStringLiteral("invalidName");
        case ExtraListError::limit: return QStringLiteral("limit");
        case ExtraListError::noSource: return QStringLiteral("noSource");
        case ExtraListError::notFound: return QStringLiteral("notFound");
        case ExtraListError::unreadable: return QStringLiteral("unreadable");
    }
    // Reached only by a value outside the enum.
    return {};
}

QString toText(ExtraListError error) {
    return QStringLiteral("ExtraListError.") + extraListErrorName(error);
}

// The bytes are made here so that what() can return a pointer without allocating. toText reads
// error_, so error_ must stay declared before what_.
ExtraListException::ExtraListException(ExtraListError error) : error_(error), what_(toText().toUtf8()) {}

QString ExtraListException::toText() const {
    return QStringLiteral("ExtraListException(") + extraListErrorName(error_) + u')';
}

}  // namespace oxlen
