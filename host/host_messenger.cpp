/*
 * Carries each call through a queue per channel. Sending reserves a numbered place and posts the
 * encoded call to the event loop; dispatch runs the handler, and its answer is stored in that
 * place. Replies are then released from the front of the queue only, so a slow handler holds back
 * later replies on its own channel but not on others.
 */
#include "host/host_messenger.h"

#include "core/util/log.h"
#include "host/method_codec.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace oxlen::host {

HostMessenger::HostMessenger(QObject* parent) : QObject(parent) {}

HostMessenger::~HostMessenger() = default;

void HostMessenger::setHandler(const QString& channel, Handler handler) {
    handlers_.insert(channel, std::move(handler));
}

void HostMessenger::removeHandler(const QString& channel) {
    handlers_.remove(channel);
}

void HostMessenger::send(const MethodCall& call, ReplyHandler onReply) {
    ChannelQueue& queue = queues_[call.channel];
    const quint64 sequence = queue.nextSequence++;
    queue.waiting.insert(sequence, Pending{std::move(onReply), std::nullopt});
    const QByteArray bytes = encodeMethodCall(call.method, call.arguments);
    // Posted with this object as context, so Qt drops the call if the messenger is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this, channel = call.channel, sequence, bytes] { dispatch(channel, sequence, bytes); },
        Qt::QueuedConnection);
}

void HostMessenger::dispatch(const QString& channel, quint64 sequence, const QByteArray& call) {
    const auto decoded = decodeMethodCall(call);
    // The handler is looked up now, not when the call was sent: one set in between gets the call,
    // one removed in between does not.
    const auto handler = handlers_.constFind(channel);
    if (!decoded || handler == handlers_.constEnd()) {
        if (!decoded) qCWarning(logHost) << "undecodable call on" << channel;
        answer(channel, sequence, encodeReply(MethodReply::notImplemented()));
        return;
    }
    // Shared by all copies of the responder, so whichever copy answers first wins.
    auto answered = std::make_shared<bool>(false);
    // A responder may be kept longer than the messenger; the pointer is then null and the answer
    // is dropped.
    QPointer<HostMessenger> self(this);
    Respond respond = [self, channel, sequence, answered](const MethodReply& reply) {
        if (*answered || !self) return;
        *answered = true;
        self->answer(channel, sequence, encodeReply(reply));
    };
    // A copy: the handler may remove itself while it runs.
    const Handler run = handler.value();
    try {
        run(decoded->first, decoded->second, respond);
    } catch (...) {
        qCWarning(logHost) << "a channel handler failed on" << channel;
        // Has no effect if the handler had already answered before it threw.
        respond(MethodReply::error(QStringLiteral("error")));
    }
}

void HostMessenger::answer(const QString& channel, quint64 sequence, const QByteArray& reply) {
    auto queue = queues_.find(channel);
    if (queue == queues_.end()) return;
    auto pending = queue->waiting.find(sequence);
    if (pending == queue->waiting.end()) return;
    pending->reply = reply;
    deliverReady(channel);
}

void HostMessenger::deliverReady(const QString& channel) {
    ChannelQueue& queue = queues_[channel];
    // With calls 0, 1 and 2 waiting, an answer to 1 delivers nothing; the answer to 0 then
    // releases 0 and 1, and 2 stays.
    while (!queue.waiting.isEmpty() && queue.waiting.first().reply) {
        Pending ready = queue.waiting.take(queue.waiting.firstKey());
        const auto reply = decodeReply(*ready.reply);
        QMetaObject::invokeMethod(
            this,
            [onReply = std::move(ready.onReply), reply] {
                try {
                    // A reply that cannot be decoded reaches the sender as an error, so it still
                    // hears back.
                    onReply(reply.value_or(MethodReply::error(QStringLiteral("error"))));
                } catch (...) {
                    qCWarning(logHost) << "a reply handler failed";
                }
            },
            Qt::QueuedConnection);
    }
}

}  // namespace oxlen::host

#include "moc_host_messenger.cpp"
