#pragma once

// Decoding of Xtream reply bodies: UTF-8 with malformed sequences replaced, then JSON. Integers
// beyond 64 bits (some panels send huge ids) read as reals, and numbers beyond the range of a
// real (1e400) as null, instead of failing the whole reply.

#include "core/util/json.h"

#include <QByteArray>

#include <optional>

namespace oxlen::xtream {

// The root of the decoded body, or nothing when it is not JSON. The document lives as long as
// `parser`; the bytes may go once this returns.
std::optional<json::Element> decodeJson(simdjson::dom::parser& parser, const QByteArray& bytes);

// Only the bytes 9, 10, 13 and 32, or nothing.
bool isBlank(const QByteArray& bytes);

}  // namespace oxlen::xtream
