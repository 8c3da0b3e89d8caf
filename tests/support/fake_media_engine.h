#pragma once

// A scripted media engine: records every option, property write and command in order, refuses
// the names it is told to, holds a write until the test releases it, and plays events the test
// gives it.

#include "core/services/playback/media_engine.h"

#include <QPromise>
#include <QSet>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace oxlen::test {

class FakeMediaEngine final : public MediaEngine {
public:
    struct Write {
        enum class Kind { option, property, command };
        Kind kind;
        QString name;    // option or property name, command name
        QVariant value;  // the value, or the command's arguments
    };

    explicit FakeMediaEngine(bool native = true) : native_(native) {}

    // Script.
    void refuse(const QString& name) { refused_.insert(name); }
    // The next write (property or command) of `name` stays unanswered until release(name).
    void hold(const QString& name) { held_.insert(name); }
    void release(const QString& name);
    bool holding(const QString& name) const { return waiting_.count(name) > 0; }
    void emitEvent(const EngineEvent& event);
    void emitProperty(const QString& name, const QVariant& value);
    // A log line of the engine: `level` ("error", "fatal"...) from its module `name`.
    void emitLog(const QString& level, const QString& name, const QString& text);
    // What a read of `name` answers from now on, with no change event (the engine's own value moved on).
    void setValue(const QString& name, const QVariant& value) { values_[name] = value; }
    // Runs a hook as the engine does: true once the player continued it.
    void runHook(const QString& name);
    // The engine's side of an open up to the loaded file: the load hook, the file's start (of the
    // last entry loaded) and its loaded event.
    void loadLastEntry();
    bool hookContinued(quint64 id) const { return continued_.contains(id); }
    quint64 lastHookId() const { return nextHook_ - 1; }
    void setFailInitialize(bool fail) { failInitialize_ = fail; }

    // Records.
    const std::vector<Write>& writes() const { return writes_; }
    QStringList propertyNames() const;  // property writes, in order
    QStringList commandNames() const;
    std::vector<Write> propertyWrites(const QString& name) const;
    const QStringList& observed() const { return observed_; }
    const QStringList& hooks() const { return hooks_; }
    const QString& logLevel() const { return logLevel_; }
    bool isShutDown() const { return shutDown_; }
    bool isInitialized() const { return initialized_; }
    qint64 lastEntryId() const { return nextEntry_ - 1; }

    bool setOption(const QString& name, const QString& value) override;
    bool initialize() override;
    QFuture<void> setProperty(const QString& name, const QVariant& value) override;
    QFuture<QVariant> getProperty(const QString& name) override;
    QFuture<QVariant> command(const QVariantList& args) override;
    void observe(const QString& name) override { observed_.append(name); }
    void addHook(const QString& name, int) override { hooks_.append(name); }
    void continueHook(quint64 hookId) override { continued_.insert(hookId); }
    void requestLogMessages(const QString& level) override { logLevel_ = level; }
    void setEventHandler(std::function<void(const EngineEvent&)> handler) override { handler_ = std::move(handler); }
    QFuture<void> shutdown() override;
    bool isNative() const override { return native_; }

private:
    QFuture<QVariant> answer(const QString& name, const QVariant& result);

    bool native_;
    bool initialized_ = false;
    bool failInitialize_ = false;
    bool shutDown_ = false;
    QSet<QString> refused_;
    QSet<QString> held_;
    std::multimap<QString, std::pair<std::shared_ptr<QPromise<QVariant>>, QVariant>> waiting_;
    std::vector<Write> writes_;
    QStringList observed_;
    QStringList hooks_;
    QString logLevel_;
    QSet<quint64> continued_;
    quint64 nextHook_ = 1;
    qint64 nextEntry_ = 1;
    std::map<QString, QVariant> values_;
    std::function<void(const EngineEvent&)> handler_;
};

}  // namespace oxlen::test
