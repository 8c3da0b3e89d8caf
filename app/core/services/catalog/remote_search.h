#pragma once

#include "core/models/media.h"

namespace oxlen {

// Appends a portal's search hits to the local hits: a remote item whose id is already among the
// local items or the earlier remote items is dropped (the local item wins). With no remote hits
// the local list comes back as it was given (pass it as an rvalue to get the very same buffer).
MediaList mergeRemoteResults(MediaList local, const MediaList& remote);

}  // namespace oxlen
