#include "core/util/fresh_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace oxlen {

int createFreshFile(const QString& path, int mode) {
    const QByteArray name = QFile::encodeName(path);
    // Removes a link itself, never its target. What cannot be removed (a directory) makes the
    // exclusive create below fail.
    ::unlink(name.constData());
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool openFreshFile(QFile& file, const QString& path) {
    const int fd = createFreshFile(path);
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace oxlen
