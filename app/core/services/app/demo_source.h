#pragma once

// The demo playlist that the welcome screen offers to try: an M3U source that never counts
// against the limit of sources and gives way to the first real one.

#include "core/models/playlist.h"

#include <QString>

namespace oxlen {

// The demo playlist's host: the build setting OXLEN_DEMO_HOST, empty by default (no demo: nothing
// is the demo address and there is nothing to offer).
QString demoSourceHost();
// Replaces the host for this process (tests, a build that learns it late); empty switches the demo off.
void setDemoSourceHost(const QString& host);
// "https://<demo host>/oxlen-demo.m3u", or empty without a demo host.
QString demoSourceUrl();

// True for an http or https address on the demo host, default port, path exactly
// "/oxlen-demo.m3u", without query, fragment or user info.
bool isDemoSourceUrl(const QString& url);
// An M3U profile whose endpoint is the demo playlist.
bool isDemoSource(const PlaylistProfile& profile);

}  // namespace oxlen
