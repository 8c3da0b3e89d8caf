#include "core/services/storage/best_effort_delete.h"

#include "core/util/async.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

namespace oxlen {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::string describe(const QString& operation, const QString& path, std::error_code code) {
    return QStringLiteral("%1 failed for %2: %3")
        .arg(operation, path, QString::fromStdString(code.message()))
        .toStdString();
}

// The fallback's memory: the first failure only, the others are counted out.
struct FirstError {
    std::exception_ptr error;
    void record(std::exception_ptr e) {
        if (!error) error = std::move(e);
    }
};

// Collects the tree below `dir` without entering links: directories in one list, everything else
// in the other. A directory that cannot be read is recorded and the walk goes on elsewhere.
void listTree(const fs::path& dir, std::vector<fs::path>& dirs, std::vector<fs::path>& others, FirstError& first) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        first.record(std::make_exception_ptr(FileSystemError(QStringLiteral("Listing"), fromPath(dir), ec)));
        return;
    }
    for (const fs::directory_iterator end; it != end;) {
        const fs::path entry = it->path();
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError) {
            first.record(
                std::make_exception_ptr(FileSystemError(QStringLiteral("Listing"), fromPath(entry), statusError)));
            others.push_back(entry);
        } else if (fs::is_directory(status)) {
            dirs.push_back(entry);
            listTree(entry, dirs, others, first);
        } else {
            others.push_back(entry);
        }
        it.increment(ec);
        if (ec) {
            // An error that ends this directory's listing.
            first.record(std::make_exception_ptr(FileSystemError(QStringLiteral("Listing"), fromPath(dir), ec)));
            return;
        }
    }
}

void tryDelete(const fs::path& path, FirstError& first) {
    try {
        deleteFileSystemEntityNow(fromPath(path));
    } catch (...) {
        first.record(std::current_exception());
    }
}

}  // namespace

FileSystemError::FileSystemError(const QString& operation, const QString& path, std::error_code code)
    : std::runtime_error(describe(operation, path, code)), path_(path), code_(code) {}

void deleteFileSystemEntityNow(const QString& path, bool recursive) {
    const fs::path target = toPath(path);
    std::error_code ec;
    // symlink_status: a link is the thing to delete, never what it points to.
    const fs::file_status status = fs::symlink_status(target, ec);
    if (ec || !fs::exists(status)) {
        throw FileSystemError(QStringLiteral("Deleting"), path,
                              ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (recursive && fs::is_directory(status)) {
        // remove_all deletes links inside the tree as links.
        fs::remove_all(target, ec);
    } else {
        fs::remove(target, ec);
    }
    if (ec) throw FileSystemError(QStringLiteral("Deleting"), path, ec);
}

void deleteDirectoryBestEffortNow(const QString& directory) {
    try {
        deleteFileSystemEntityNow(directory, true);
        return;
    } catch (...) {
        // Discarded: the fallback below tells what is left and why.
    }
    const fs::path root = toPath(directory);
    FirstError first;
    std::vector<fs::path> dirs;
    std::vector<fs::path> others;
    listTree(root, dirs, others, first);
    for (const fs::path& entry : others) tryDelete(entry, first);
    std::stable_sort(dirs.begin(), dirs.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    dirs.push_back(root);
    for (const fs::path& dir : dirs) tryDelete(dir, first);
    if (first.error) std::rethrow_exception(first.error);
}

QFuture<void> deleteFileSystemEntity(const QString& path, bool recursive) {
    return runOnWorker([path, recursive] { deleteFileSystemEntityNow(path, recursive); });
}

QFuture<void> deleteDirectoryBestEffort(const QString& directory) {
    return runOnWorker([directory] { deleteDirectoryBestEffortNow(directory); });
}

}  // namespace oxlen
