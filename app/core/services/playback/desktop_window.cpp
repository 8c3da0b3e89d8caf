/*
 * Sends each window request as a method call that carries just its name, and answers with a future
 * of its own, so an error reply never reaches the caller as an error. Commands and questions each
 * go through one private helper, whose promise is shared by the reply and the cancel continuation.
 */
#include "core/services/playback/desktop_window.h"

#include <QPromise>

#include <memory>

namespace oxlen {

DesktopWindow::DesktopWindow(Messenger* messenger) : channel_(messenger, QString::fromLatin1(windowChannelName)) {}

QFuture<void> DesktopWindow::toggleFullScreen() const {
    return command(QStringLiteral("toggleFullScreen"));
}
QFuture<void> DesktopWindow::exitFullScreen() const {
    return command(QStringLiteral("exitFullScreen"));
}
QFuture<void> DesktopWindow::enterMiniWindow() const {
    return command(QStringLiteral("enterMiniWindow"));
}
QFuture<void> DesktopWindow::exitMiniWindow() const {
    return command(QStringLiteral("exitMiniWindow"));
}
QFuture<void> DesktopWindow::startWindowDrag() const {
    return command(QStringLiteral("startWindowDrag"));
}
QFuture<bool> DesktopWindow::isFullScreen() const {
    return query(QStringLiteral("isFullScreen"));
}
QFuture<bool> DesktopWindow::isMiniWindow() const {
    return query(QStringLiteral("isMiniWindow"));
}

QFuture<void> DesktopWindow::command(const QString& method) const {
    // Shared because a QPromise can only be moved, while both continuations need it and outlive
    // this call.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // Errors and "not implemented" are swallowed: the command just completes. The continuations
    // only complete the promise, wherever the reply arrives.
    auto reply = channel_.call(method);
    reply.then(QtFuture::Launch::Sync, [promise](const MethodReply&) { promise->finish(); }).onCanceled([promise] {
        promise->finish();
    });
    return done;
}

QFuture<bool> DesktopWindow::query(const QString& method) const {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    channel_.call(method)
        .then(QtFuture::Launch::Sync,
              [promise](const MethodReply& reply) {
                  // The type is checked first because toBool() would also turn a non-zero number
                  // or a text into true.
                  const bool value =
                      reply.isSuccess() && reply.value.typeId() == QMetaType::Bool && reply.value.toBool();
                  promise->addResult(value);
                  promise->finish();
              })
        .onCanceled([promise] {
            // The result must be added before finishing: a finished future without one has nothing
            // for result() to read.
            promise->addResult(false);
            promise->finish();
        });
    return answer;
}

}  // namespace oxlen
