#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace oxlen::test {

// A file nobody may delete, not even root: the immutable flag of ext4 and most Linux file
// systems. Undone by the destructor, so that the temporary folder can go.
class LockedFile {
public:
    explicit LockedFile(QString path) : path_(std::move(path)) { locked_ = setImmutable(true); }
    ~LockedFile() {
        if (locked_) setImmutable(false);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    bool locked() const { return locked_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QString path_;
    bool locked_ = false;
};

}  // namespace oxlen::test
