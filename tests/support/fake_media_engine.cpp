/*
 * Plays the engine side of a player test in memory. Option, property and command writes are logged
 * in one list, in order, before their outcome is decided. Property and command calls then take
 * that outcome from answer(), which fails them, parks them or completes them at once. Parked calls
 * stay in waiting_ until release() or shutdown() ends them. Events go the other way, from the test
 * through emitEvent() to the handler, and stop once shutdown() has run.
 */
#include "support/fake_media_engine.h"

#include "core/services/playback/engine_names.h"
#include "core/util/async.h"

namespace oxlen::test {

namespace {
std::exception_ptr refusal(const QString& name) {
    return std::make_exception_ptr(EngineError(QStringLiteral("engineRefused"), -5, QStringLiteral("refused"), name));
}
}  // namespace

// Completes the parked calls with the results fixed when they were made. They leave waiting_
// before the first promise finishes, because finishing may run a continuation that calls the
// engine again and changes the map.
void FakeMediaEngine::release(const QString& name) {
    held_.remove(name);
    auto range = waiting_.equal_range(name);
    std::vector<std::pair<std::shared_ptr<QPromise<QVariant>>, QVariant>> due;
    for (auto it = range.first; it != range.second; ++it) due.push_back(it->second);
    waiting_.erase(range.first, range.second);
    for (auto& [promise, result] : due) {
        promise->addResult(result);
        promise->finish();
    }
}

void FakeMediaEngine::emitEvent(const EngineEvent& event) {
    if (handler_ && !shutDown_) handler_(event);
}

void FakeMediaEngine::emitLog(const QString& level, const QString& name, const QString& text) {
    EngineEvent event;
    event.type = EngineEvent::Type::log;
    event.level = level;
    event.name = name;
    event.text = text;
    emitEvent(event);
}

// Only sends the event: values_ stays as it is, so a later getProperty() still answers the old
// value until setValue() or a write changes it.
void FakeMediaEngine::emitProperty(const QString& name, const QVariant& value) {
    EngineEvent event;
    event.type = EngineEvent::Type::propertyChange;
    event.name = name;
    event.value = value;
    emitEvent(event);
}

void FakeMediaEngine::runHook(const QString& name) {
    EngineEvent event;
    event.type = EngineEvent::Type::hook;
    event.name = name;
    event.hookId = nextHook_++;
    emitEvent(event);
}

QStringList FakeMediaEngine::propertyNames() const {
    QStringList out;
    for (const auto& w : writes_)
        if (w.kind == Write::Kind::property) out.append(w.name);
    return out;
}

QStringList FakeMediaEngine::commandNames() const {
    QStringList out;
    for (const auto& w : writes_)
        if (w.kind == Write::Kind::command) out.append(w.name);
    return out;
}

std::vector<FakeMediaEngine::Write> FakeMediaEngine::propertyWrites(const QString& name) const {
    std::vector<Write> out;
    for (const auto& w : writes_)
        if (w.kind == Write::Kind::property && w.name == name) out.push_back(w);
    return out;
}

bool FakeMediaEngine::setOption(const QString& name, const QString& value) {
    writes_.push_back({Write::Kind::option, name, value});
    return !refused_.contains(name);
}

bool FakeMediaEngine::initialize() {
    initialized_ = !failInitialize_;
    return initialized_;
}

// The order of the checks decides: a name both refused and held fails at once, and after shutdown
// nothing is parked.
QFuture<QVariant> FakeMediaEngine::answer(const QString& name, const QVariant& result) {
    if (shutDown_) {
        return failedFuture<QVariant>(
            std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {}, name)));
    }
    if (refused_.contains(name)) return failedFuture<QVariant>(refusal(name));
    if (held_.contains(name)) {
        auto promise = std::make_shared<QPromise<QVariant>>();
        promise->start();
        waiting_.emplace(name, std::make_pair(promise, result));
        return promise->future();
    }
    return readyFuture<QVariant>(result);
}

QFuture<void> FakeMediaEngine::setProperty(const QString& name, const QVariant& value) {
    writes_.push_back({Write::Kind::property, name, value});
    // Stored even when the name is held, so the value has already changed while the write still
    // waits for its answer.
    if (!shutDown_ && !refused_.contains(name)) values_[name] = value;
    QFuture<QVariant> done = answer(name, {});
    // A void future of the same outcome.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> out = promise->future();
    // A failure skips the first lambda and reaches onFailed, where the current exception is the
    // engine's error.
    done.then(QtFuture::Launch::Sync, [promise](QVariant) { promise->finish(); }).onFailed([promise] {
        promise->setException(std::current_exception());
        promise->finish();
    });
    return out;
}

QFuture<QVariant> FakeMediaEngine::getProperty(const QString& name) {
    const auto it = values_.find(name);
    return answer(name, it == values_.end() ? QVariant() : it->second);
}

QFuture<QVariant> FakeMediaEngine::command(const QVariantList& args) {
    const QString name = args.value(0).toString();
    writes_.push_back({Write::Kind::command, name, args});
    QVariant result;
    // The id advances even when the command is then refused: two loadfile calls use 1 and 2, and
    // lastEntryId() is 2.
    if (name == QStringLiteral("loadfile")) result = QVariantMap{{QStringLiteral("playlist_entry_id"), nextEntry_++}};
    return answer(name, result);
}

QFuture<void> FakeMediaEngine::shutdown() {
    // Set before the promises end, so a continuation that makes a new call gets a failed future
    // and adds nothing to waiting_ during the loop.
    shutDown_ = true;
    handler_ = nullptr;
    for (auto& [name, waiting] : waiting_) {
        waiting.first->setException(
            std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {}, name)));
        waiting.first->finish();
    }
    waiting_.clear();
    return QtFuture::makeReadyFuture();
}

// Sends all three events back to back without waiting for continueHook(). Before any loadfile the
// start carries entry id 0.
void FakeMediaEngine::loadLastEntry() {
    runHook(engine::kOnLoad);
    EngineEvent start;
    start.type = EngineEvent::Type::startFile;
    start.entryId = lastEntryId();
    emitEvent(start);
    EngineEvent loaded;
    loaded.type = EngineEvent::Type::fileLoaded;
    emitEvent(loaded);
}

}  // namespace oxlen::test
