/*
 * Writes bytes to a file with POSIX calls and reports each failure as an exception carrying an
 * error code. A full replacement goes write, fsync, close, then rename, so the bytes are flushed
 * before the final name points to them.
 */
#include "core/services/storage/durable_file.h"

#include "core/services/storage/best_effort_delete.h"
#include "core/util/fresh_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace oxlen {

namespace {

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

}  // namespace

void writeFileSynced(const QString& path, QByteArrayView bytes) {
    const int fd = createFreshFile(path, 0644);
    if (fd < 0) throw FileSystemError(QStringLiteral("Opening"), path, lastError());
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a general I/O error stands in. The code is
            // taken before close, which may overwrite errno.
            const std::error_code code = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
            ::close(fd);
            throw FileSystemError(QStringLiteral("Writing"), path, code);
        }
        // A write may take fewer bytes than asked: after 4096 of 10000, the next round starts at
        // offset 4096 with 5904 left.
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0) {
        const std::error_code code = lastError();
        ::close(fd);
        throw FileSystemError(QStringLiteral("Flushing"), path, code);
    }
    if (::close(fd) != 0) throw FileSystemError(QStringLiteral("Closing"), path, lastError());
}

void moveReplacing(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw FileSystemError(QStringLiteral("Renaming"), from, lastError());
    }
}

void replaceFileContents(const QString& path, QByteArrayView bytes) {
    const QString temporary = path + QStringLiteral(".tmp");
    try {
        writeFileSynced(temporary, bytes);
        moveReplacing(temporary, path);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

}  // namespace oxlen
