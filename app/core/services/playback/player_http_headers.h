#pragma once

#include "core/models/media.h"

#include <QStringList>

namespace oxlen {

inline const QString kPlayerUserAgent = QStringLiteral("OXLEN/1.0 (IPTV client)");

// The request headers every stream carries: the fixed User-Agent, Accept and Icy-MetaData,
// overlaid by the item's own headers (what stalkerMediaHeaders gives for the item): a header of
// the same name (compared exactly) takes its value in its place, others follow in their order.
MediaHeaders playerHttpHeaders(const MediaHeaders& itemHeaders);
const MediaHeaders& fixedPlayerHttpHeaders();

// A header goes out only with a name that is an HTTP token and a value without CR, LF or NUL:
// the engine joins its header lines with CRLF, so such a value would smuggle in a header of its own.
bool isSendableHeader(const QString& name, const QString& value);

// The engine's header-field list: one "Name: value" entry per sendable header, in order.
QStringList engineHeaderFields(const MediaHeaders& headers);

}  // namespace oxlen
