#pragma once

#include "core/platform/messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <vector>

namespace oxlen::test {

// Answers each call with the next scripted reply, else `fallback` (or holds it until the test
// answers it), on a later turn of the event loop, and records what was sent.
class ScriptedMessenger : public Messenger {
public:
    void send(const MethodCall& call, ReplyHandler onReply) override {
        calls.push_back(call);
        if (hold) {
            held.push_back(std::move(onReply));
            return;
        }
        const MethodReply reply = replies.empty() ? fallback : replies.front();
        if (!replies.empty()) replies.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [onReply = std::move(onReply), reply] { onReply(reply); },
            Qt::QueuedConnection);
    }

    std::vector<QString> methods() const {
        std::vector<QString> out;
        for (const MethodCall& call : calls) out.push_back(call.method);
        return out;
    }

    std::deque<MethodReply> replies;
    MethodReply fallback = MethodReply::success();
    std::vector<MethodCall> calls;
    bool hold = false;
    std::vector<ReplyHandler> held;
};

}  // namespace oxlen::test
