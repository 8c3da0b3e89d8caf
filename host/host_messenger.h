#pragma once

#include "core/platform/messenger.h"

#include <QHash>
#include <QMap>
#include <QObject>

#include <functional>

namespace oxlen::host {

// The host's side of the channels. A call crosses as bytes of the standard encoding, is decoded and
// handed to its channel's handler on a later turn of the event loop; replies go back encoded, on
// the event loop, in the order the calls were sent on that channel.
class HostMessenger : public QObject, public Messenger {
    Q_OBJECT
public:
    using Respond = std::function<void(const MethodReply&)>;
    // Answers one call exactly once, at once or later; a second answer is ignored.
    using Handler = std::function<void(const QString& method, const QVariant& arguments, Respond respond)>;

    explicit HostMessenger(QObject* parent = nullptr);
    ~HostMessenger() override;

    void setHandler(const QString& channel, Handler handler);
    // Calls that arrive afterwards answer "not implemented"; answers of calls already handed over
    // still arrive.
    void removeHandler(const QString& channel);
    bool hasHandler(const QString& channel) const { return handlers_.contains(channel); }

    void send(const MethodCall& call, ReplyHandler onReply) override;

private:
    struct Pending {
        ReplyHandler onReply;
        std::optional<QByteArray> reply;
    };
    struct ChannelQueue {
        quint64 nextSequence = 0;
        QMap<quint64, Pending> waiting;  // by sequence, in order
    };

    void dispatch(const QString& channel, quint64 sequence, const QByteArray& call);
    void answer(const QString& channel, quint64 sequence, const QByteArray& reply);
    void deliverReady(const QString& channel);

    QHash<QString, Handler> handlers_;
    QHash<QString, ChannelQueue> queues_;
};

}  // namespace oxlen::host
