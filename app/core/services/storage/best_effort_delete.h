#pragma once

// Deleting stored files: a plain deletion, and one for directory trees that removes what it can
// when a recursive deletion fails (a file held open by another program on some systems, a
// folder without permission). Neither ever follows a link: a link is deleted as a link.

#include <QFuture>
#include <QString>

#include <stdexcept>
#include <system_error>

namespace oxlen {

class FileSystemError : public std::runtime_error {
public:
    FileSystemError(const QString& operation, const QString& path, std::error_code code);
    const QString& path() const { return path_; }
    std::error_code code() const { return code_; }

private:
    QString path_;
    std::error_code code_;
};

// Deletes the file, link or directory at `path` (a directory with its contents only when
// `recursive`). Fails with FileSystemError, also when nothing is there. Blocks: for workers.
void deleteFileSystemEntityNow(const QString& path, bool recursive = false);

// The tree at `directory`: a recursive deletion; when that fails, every file and link of the tree
// one by one, then the directories deepest first, the root last, each through
// deleteFileSystemEntityNow. Fails with the first error of that fallback after trying
// everything. Blocks: for workers.
void deleteDirectoryBestEffortNow(const QString& directory);

// The same on the worker pool; the futures fail with the FileSystemError.
QFuture<void> deleteFileSystemEntity(const QString& path, bool recursive = false);
QFuture<void> deleteDirectoryBestEffort(const QString& directory);

}  // namespace oxlen
