#pragma once

// Files that must survive a crash in one piece: written, flushed to disk, then moved into place,
// so a reader finds the old file or the new one, never half of one. Blocking: for workers.

#include <QByteArrayView>
#include <QString>

namespace oxlen {

// Creates `path` anew (what stood there is removed, a link never followed: fresh_file.h), writes
// `bytes` and flushes them to disk. Fails with FileSystemError (best_effort_delete.h).
void writeFileSynced(const QString& path, QByteArrayView bytes);

// Moves `from` to `to`, replacing a file there. Fails with FileSystemError.
void moveReplacing(const QString& from, const QString& to);

// The whole file through "<path>.tmp", which then replaces `path`; the temporary file is gone
// again when that fails. Fails with FileSystemError.
void replaceFileContents(const QString& path, QByteArrayView bytes);

}  // namespace oxlen
