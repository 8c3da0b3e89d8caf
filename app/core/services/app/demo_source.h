#pragma once

// The demo playlist that the welcome screen offers to try: an M3U source that never counts
// against the limit of sources and gives way to the first real one.

#include "core/models/playlist.h"

#include <QString>

namespace oxlen {

// The demo playlist's host, a setting of the build (OXLEN_DEMO_HOST).
QString demoSourceHost();
// "https://<demo host>/oxlen-demo.m3u".
QString demoSourceUrl();

// True for an http or https address on the demo host, default port, path exactly
// "/oxlen-demo.m3u", without query, fragment or user info.
bool isDemoSourceUrl(const QString& url);
// An M3U profile whose endpoint is the demo playlist.
bool isDemoSource(const PlaylistProfile& profile);

}  // namespace oxlen
