#pragma once

// What the two halves of StalkerClient (transport and authentication) share. Not for callers.

#include "core/net/fetch.h"
#include "core/services/stalker/stalker_client.h"
#include "core/services/stalker/stalker_envelope.h"
#include "core/services/xtream/source_error.h"

#include <exception>

namespace oxlen::stalker_internal {

// The portal refused the token; never leaves StalkerClient.
struct AuthFailure : std::exception {
    const char* what() const noexcept override { return "portal refused the token"; }
};

std::exception_ptr authFailure();
QByteArray formEncoded(const StalkerQuery& query);
SourceError sourceErrorOfFetch(const net::FetchError& error);
std::exception_ptr passable(const std::exception_ptr& error);
// The js of an envelope, or its refusal thrown.
StalkerJson classified(const StalkerEnvelope& envelope);
// Nothing, null, false or the empty text.
bool isEmptyJs(const StalkerJson& js);

}  // namespace oxlen::stalker_internal
