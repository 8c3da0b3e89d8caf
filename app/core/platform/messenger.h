#pragma once

// The boundary between the application library and the program that hosts it: named channels that
// carry method calls. The host implements the messenger and answers on its event loop; the
// application calls through MethodChannel. Plain types only, so both sides build without each other.

#include <QString>
#include <QVariant>

#include <functional>

namespace oxlen {

struct MethodCall {
    QString channel;
    QString method;
    QVariant arguments;
};

struct MethodReply {
    enum class Kind { success, error, notImplemented };

    Kind kind = Kind::notImplemented;
    QVariant value;    // success
    QString code;      // error
    QString message;   // error
    QVariant details;  // error

    static MethodReply success(QVariant value = {}) {
        MethodReply reply;
        reply.kind = Kind::success;
        reply.value = std::move(value);
        return reply;
    }
    static MethodReply error(QString code, QString message = {}, QVariant details = {}) {
        MethodReply reply;
        reply.kind = Kind::error;
        reply.code = std::move(code);
        reply.message = std::move(message);
        reply.details = std::move(details);
        return reply;
    }
    static MethodReply notImplemented() { return {}; }

    bool isSuccess() const { return kind == Kind::success; }
};

class Messenger {
public:
    using ReplyHandler = std::function<void(const MethodReply&)>;

    virtual ~Messenger() = default;

    // Sends one call. `onReply` runs exactly once, later, on the event loop (never inside send);
    // calls on one channel are answered in the order they were sent. A channel nobody answers
    // replies "not implemented".
    virtual void send(const MethodCall& call, ReplyHandler onReply) = 0;
};

}  // namespace oxlen
