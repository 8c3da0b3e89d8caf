#include "core/services/downloads/desktop_download_keep_alive.h"

#include <QPromise>

#include <memory>

namespace oxlen {

DesktopDownloadKeepAlive::DesktopDownloadKeepAlive(Messenger* messenger)
    : channel_(messenger, QString::fromLatin1(downloadSleepChannelName)) {}

QFuture<void> DesktopDownloadKeepAlive::begin() {
    return invoke(QStringLiteral("begin"));
}

QFuture<void> DesktopDownloadKeepAlive::end() {
    return invoke(QStringLiteral("end"));
}

QFuture<void> DesktopDownloadKeepAlive::invoke(const QString& method) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // The continuations only complete the promise: they may run wherever the reply arrives.
    channel_.call(method)
        .then(QtFuture::Launch::Sync,
              [promise](const MethodReply& reply) {
                  if (!reply.isSuccess()) promise->setException(std::make_exception_ptr(ChannelError(reply)));
                  promise->finish();
              })
        .onCanceled([promise] {
            // A messenger that dropped the call: the host did not answer.
            promise->setException(std::make_exception_ptr(ChannelError(MethodReply::notImplemented())));
            promise->finish();
        });
    return done;
}

}  // namespace oxlen
