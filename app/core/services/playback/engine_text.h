#pragma once

#include <QString>

namespace oxlen {

// An engine message with every address in it masked: engine texts can name a stream URL with
// its account.
QString maskEngineText(const QString& text);

}  // namespace oxlen
