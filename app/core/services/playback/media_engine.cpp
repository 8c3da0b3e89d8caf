/*
 * Builds the what() text once, from code and subject, leaving out the detail, which may name an
 * address.
 */
#include "core/services/playback/media_engine.h"

namespace oxlen {

EngineError::EngineError(QString code, int engineCode, QString detail, QString subject)
    : code_(std::move(code)), engineCode_(engineCode), detail_(std::move(detail)), subject_(std::move(subject)) {
    what_ = code_.toUtf8();
    if (!subject_.isEmpty()) what_ += " (" + subject_.toUtf8() + ")";
}

}  // namespace oxlen
