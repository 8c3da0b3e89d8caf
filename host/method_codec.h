#pragma once

// The standard method-call encoding of the channels between the application and the host: a call is
// the method name and one argument value, a reply a success with one value, an error with a code, a
// message and a details value, or "not implemented" as an empty reply.

#include "core/platform/messenger.h"

#include <QByteArray>

#include <optional>

namespace oxlen::host {

QByteArray encodeMethodCall(const QString& method, const QVariant& arguments);
// The method and argument; none for bytes that are not one whole call.
std::optional<std::pair<QString, QVariant>> decodeMethodCall(const QByteArray& bytes);

QByteArray encodeReply(const MethodReply& reply);
// None for bytes that are not one whole reply; empty bytes are "not implemented".
std::optional<MethodReply> decodeReply(const QByteArray& bytes);

}  // namespace oxlen::host
