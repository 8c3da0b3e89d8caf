#include "core/platform/method_channel.h"

#include <QPromise>

#include <memory>

namespace oxlen {

ChannelError::ChannelError(MethodReply reply)
    : code_(reply.kind == MethodReply::Kind::notImplemented ? QStringLiteral("notImplemented") : std::move(reply.code)),
      message_(std::move(reply.message)),
      details_(std::move(reply.details)),
      notImplemented_(reply.kind == MethodReply::Kind::notImplemented),
      what_(code_.toStdString()) {}

MethodChannel::MethodChannel(Messenger* messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

QFuture<MethodReply> MethodChannel::call(const QString& method, const QVariant& arguments) const {
    auto promise = std::make_shared<QPromise<MethodReply>>();
    promise->start();
    QFuture<MethodReply> future = promise->future();
    if (!messenger_) {
        promise->addResult(MethodReply::notImplemented());
        promise->finish();
        return future;
    }
    messenger_->send(MethodCall{name_, method, arguments}, [promise](const MethodReply& reply) {
        promise->addResult(reply);
        promise->finish();
    });
    return future;
}

QFuture<QVariant> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) const {
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    auto complete = [promise](const MethodReply& reply) {
        if (reply.isSuccess()) {
            promise->addResult(reply.value);
        } else {
            promise->setException(std::make_exception_ptr(ChannelError(reply)));
        }
        promise->finish();
    };
    if (!messenger_) {
        complete(MethodReply::notImplemented());
        return future;
    }
    messenger_->send(MethodCall{name_, method, arguments}, std::move(complete));
    return future;
}

}  // namespace oxlen
