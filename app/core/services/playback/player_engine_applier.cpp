/*
 * Feeds engine properties to a setter one at a time: step sends one, and its continuation on the
 * context calls step again whether the property was taken or refused. The state is shared between
 * the applier and the continuation in flight, so it outlives an applier destroyed in the middle of
 * a send.
 */
#include "core/services/playback/player_engine_applier.h"

#include "core/util/async.h"
#include "core/util/log.h"

#include <QPointer>
#include <QPromise>

namespace oxlen {

struct PlayerEngineApplier::State {
    EngineProperties properties;
    Setter setProperty;
    QPointer<QObject> context;
    qsizetype next = 0;
    bool stopped = false;
    QPromise<void> ready;

    ~State() {
        // A batch whose player went away still completes its task.
        if (!ready.future().isFinished()) ready.finish();
    }
};

PlayerEngineApplier::PlayerEngineApplier(EngineProperties properties, Setter setProperty, QObject* context)
    : state_(std::make_shared<State>()) {
    state_->properties = std::move(properties);
    state_->setProperty = std::move(setProperty);
    state_->context = context;
    state_->ready.start();
    ready_ = state_->ready.future();
    step(state_);
}

PlayerEngineApplier::~PlayerEngineApplier() {
    dispose();
}

bool PlayerEngineApplier::stopped() const {
    return state_->stopped;
}

void PlayerEngineApplier::dispose() {
    state_->stopped = true;
    // Finished here so that waiters need not sit out a property still in flight; its continuation
    // then returns at step's first check.
    if (!state_->ready.future().isFinished()) state_->ready.finish();
}

void PlayerEngineApplier::step(const std::shared_ptr<State>& state) {
    if (state->ready.future().isFinished()) return;
    if (state->stopped || state->next >= state->properties.size() || !state->context) {
        state->ready.finish();
        return;
    }
    // The index advances before the send, so a refused property is not tried again. With three
    // properties the sends use 0, 1 and 2, and the step that finds 3 finishes.
    const auto& property = state->properties[state->next++];
    const auto& name = property.first;
    thenOn(attempt([&] { return state->setProperty(name, property.second); }), state->context.data(),
           [state, name = name](QFuture<void> done) {
               try {
                   done.waitForFinished();
               } catch (...) {
                   qCDebug(logPlayback) << "engine property refused:" << name;
               }
               step(state);
           });
}

}  // namespace oxlen
