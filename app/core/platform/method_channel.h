#pragma once

#include "core/platform/messenger.h"

#include <QFuture>

#include <exception>
#include <string>

namespace oxlen {

// A failed channel call: the host's error (its code, message and details) or "notImplemented" when
// nothing answers the method.
class ChannelError : public std::exception {
public:
    explicit ChannelError(MethodReply reply);

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const QVariant& details() const { return details_; }
    bool isNotImplemented() const { return notImplemented_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString code_;
    QString message_;
    QVariant details_;
    bool notImplemented_ = false;
    std::string what_;
};

// One named channel over the host's messenger. Without a messenger every call answers
// "not implemented". UI thread only.
class MethodChannel {
public:
    MethodChannel(Messenger* messenger, QString name);

    const QString& name() const { return name_; }

    // The reply as the host gave it; the future always completes with a value.
    QFuture<MethodReply> call(const QString& method, const QVariant& arguments = {}) const;
    // The success value; an error or "not implemented" fails the future with ChannelError.
    QFuture<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {}) const;

private:
    Messenger* messenger_;
    QString name_;
};

}  // namespace oxlen
