#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace oxlen {

// Engine properties in the order they are applied.
using EngineProperties = QList<QPair<QString, QString>>;

// One batch of engine properties applied in the background, one after the other; a property the
// engine refuses is skipped. ready() completes once every property was tried or the batch stopped.
class PlayerEngineApplier {
public:
    using Setter = std::function<QFuture<void>(const QString& name, const QString& value)>;

    // Continuations run on `context` (the player); the batch ends when it is gone.
    PlayerEngineApplier(EngineProperties properties, Setter setProperty, QObject* context);
    ~PlayerEngineApplier();
    PlayerEngineApplier(const PlayerEngineApplier&) = delete;
    PlayerEngineApplier& operator=(const PlayerEngineApplier&) = delete;

    QFuture<void> ready() const { return ready_; }
    bool stopped() const;
    // Properties not yet sent are never sent.
    void dispose();

private:
    struct State;
    static void step(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    QFuture<void> ready_;
};

}  // namespace oxlen
