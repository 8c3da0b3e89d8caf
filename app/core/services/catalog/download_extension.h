#pragma once

// The file extension a playable address implies, for download file names and for the episode
// references that stand in for credential-bearing addresses.

#include <QString>

namespace oxlen {

// The lower-case extension of 2 to 5 letters or digits ending the URL's path, unless "php";
// otherwise (also for text that does not parse) "mp4".
QString downloadExtensionFor(const QString& url);

}  // namespace oxlen
