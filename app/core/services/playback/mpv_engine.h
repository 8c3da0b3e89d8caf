#pragma once

// The media engine over libmpv: owns the mpv handle, which the views' render states share. Only asynchronous
// calls after initialisation (synchronous ones can block on the network); libmpv's callbacks only
// post to the UI thread, where events are drained and consecutive property changes are coalesced
// to their last value.

#include "core/services/playback/media_engine.h"

#include <QObject>
#include <QPromise>

#include <map>
#include <memory>
#include <vector>

struct mpv_handle;

namespace oxlen {

class MpvEngine final : public QObject, public MediaEngine, public EngineRenderer {
    Q_OBJECT
public:
    // Throws EngineError "engineUnavailable" when libmpv cannot be opened or created.
    MpvEngine();
    ~MpvEngine() override;

    bool setOption(const QString& name, const QString& value) override;
    bool initialize() override;
    QFuture<void> setProperty(const QString& name, const QVariant& value) override;
    QFuture<QVariant> getProperty(const QString& name) override;
    QFuture<QVariant> command(const QVariantList& args) override;
    void observe(const QString& name) override;
    void addHook(const QString& name, int priority) override;
    void continueHook(quint64 hookId) override;
    void requestLogMessages(const QString& level) override;
    void setEventHandler(std::function<void(const EngineEvent&)> handler) override;
    QFuture<void> shutdown() override;
    bool isNative() const override { return true; }
    EngineRenderer* renderer() override { return this; }

    std::shared_ptr<EngineRenderState> attach(std::function<void()> releaseNeeded) override;
    bool attached() const override;

    struct Core;

private:
    struct View {
        std::weak_ptr<EngineRenderState> state;
        std::function<void()> releaseNeeded;
    };

    struct Pending {
        std::shared_ptr<QPromise<void>> done;
        std::shared_ptr<QPromise<QVariant>> value;
        QString subject;
    };

    void drain();
    void deliver(const EngineEvent& event);
    quint64 track(Pending pending);
    void settle(quint64 id, int error, const QVariant& value);
    void failAll();
    void releaseViews();

    std::shared_ptr<Core> core_;
    mpv_handle* handle_ = nullptr;  // the core's, until the engine ends
    std::vector<View> views_;
    bool initialized_ = false;
    bool ended_ = false;
    quint64 nextRequest_ = 1;
    quint64 nextObserve_ = 1;
    std::map<quint64, Pending> pending_;
    std::function<void(const EngineEvent&)> handler_;
};

}  // namespace oxlen
