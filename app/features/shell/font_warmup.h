#pragma once

// The shell's fonts resolved on a worker from the application's entry on: fontconfig's set-up,
// the font list and the families' matches are made once per process (under the font database's
// own lock), so the shell's first texts on the event loop find them made instead of making them
// in the turn that builds the shell.

#include <QFuture>

namespace oxlen {

// Starts resolving the fonts on a worker; the returned future ends when they are resolved. UI
// thread, once the application object exists.
QFuture<void> warmFontsAhead();

}  // namespace oxlen
