#pragma once

// Files written anew in the program's own folders (the temporary file of a replace, a download
// kept for parsing): whatever stands at the path, the stale file of an interrupted write or a
// link planted there, is removed first, and the file is then created exclusively without
// following a link, so a write never reaches a file elsewhere through the path.

#include <QFile>
#include <QString>

namespace oxlen {

// The descriptor of `path`, created anew for writing only (permissions `mode` less the umask), or
// -1 with errno set (a directory at the path, a file that appeared meanwhile, no room).
int createFreshFile(const QString& path, int mode = 0666);

// The same, opened write-only in `file` (which owns the descriptor); false when it cannot be made.
bool openFreshFile(QFile& file, const QString& path);

}  // namespace oxlen
