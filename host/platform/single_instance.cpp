/*
 * Lets one process per folder hold a file lock and lets later starts wake it over a local socket.
 * A start calls tryLock first; the holder goes on to listen, while a start that finds the lock
 * held elsewhere calls notifyRunningInstance. The message then arrives in accept, which gathers
 * bytes per connection and emits activationRequested. The lock decides who may replace the socket
 * file, so it must be held for as long as the server runs.
 */
#include "host/platform/single_instance.h"

#include "core/util/log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace oxlen::host {

namespace {
constexpr qsizetype maxActivationBytes = 64;
}

SingleInstance::SingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent), folder_(std::move(runtimeFolder)) {
    if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder_.isEmpty()) folder_ = QDir::tempPath();
}

SingleInstance::~SingleInstance() {
    // The socket goes while the lock is still held. In the other order a new process could lock
    // and listen in between, and its socket file would be the one removed.
    if (server_) server_->close();  // removes the socket file
    if (lockFd_ >= 0) ::close(lockFd_);
}

QString SingleInstance::lockPath() const {
    return folder_ + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const {
    return folder_ + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".socket");
}

SingleInstance::Lock SingleInstance::tryLock() {
    // flock belongs to the open file description, so opening the file again would collide with our
    // own lock and report heldElsewhere.
    if (lockFd_ >= 0) return Lock::taken;
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(logHost) << "single-instance lock cannot be opened, starting without it:" << strerror(errno);
        return Lock::unavailable;
    }
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return Lock::heldElsewhere;
        qCWarning(logHost) << "single-instance lock cannot be taken, starting without it:" << strerror(error);
        return Lock::unavailable;
    }
    lockFd_ = fd;
    return Lock::taken;
}

bool SingleInstance::notifyRunningInstance() const {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero, which the zero-initialised address supplies.
    if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A wedged instance must not hold the new start: bounded sends.
    timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    bool sent = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        const size_t length = std::strlen(activationMessage);
        // MSG_NOSIGNAL turns a peer that has gone into an error instead of a SIGPIPE that ends the
        // process. A partial send counts as failure.
        sent = ::send(fd, activationMessage, length, MSG_NOSIGNAL) == ssize_t(length);
    }
    ::close(fd);
    return sent;
}

bool SingleInstance::listen(std::chrono::milliseconds idleLimit) {
    // Without the lock, the removal below could take the socket away from a live instance.
    if (lockFd_ < 0) return false;
    idleLimit_ = idleLimit;
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    // Holding the lock means no live instance serves this socket: whatever is there is stale.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        qCWarning(logHost) << "single-instance socket cannot listen:" << server_->errorString();
        return false;
    }
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Shared by the handlers of one connection and freed when its socket is destroyed.
        auto* received = new QByteArray;
        // Arriving data does not restart this timer, so it limits the connection's whole life, not
        // the gaps between chunks.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, [received] { delete received; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            // Reading only the remaining allowance keeps the buffer within 64 bytes. A message may
            // come in pieces: "acti" waits, and "vate\n" completes it.
            const QByteArray chunk = socket->read(maxActivationBytes - received->size());
            received->append(chunk);
            if (received->contains('\n') || received->size() >= maxActivationBytes) {
                const bool activation = received->startsWith(activationMessage);
                socket->abort();
                if (activation) Q_EMIT activationRequested();
            }
        });
        idle->start(idleLimit_);
    }
}

}  // namespace oxlen::host

#include "moc_single_instance.cpp"
