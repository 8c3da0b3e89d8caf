#pragma once

// The reading of a portal reply body: the payload under "js", or one of the plain-text refusals
// portals answer with. Pure (bytes in, record out), so large bodies are read on a worker.

#include "core/services/stalker/stalker_json.h"

#include <QByteArray>

namespace oxlen {

enum class StalkerEnvelopeOutcome { ok, authFailure, accountBlocked, macRejected, malformed };

struct StalkerEnvelope {
    StalkerJson js;  // the member "js" (which may be null) when ok
    StalkerEnvelopeOutcome outcome = StalkerEnvelopeOutcome::malformed;
};

StalkerEnvelope parseStalkerEnvelope(const QByteArray& body);

}  // namespace oxlen
