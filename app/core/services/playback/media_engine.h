#pragma once

// What the player needs of its media engine: creation options, asynchronous property writes and
// reads, commands, followed properties, hooks and events. One real implementation over libmpv
// (MpvEngine) and a scripted one for tests. UI thread only; events arrive on the UI thread.

#include <QFuture>
#include <QString>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

namespace oxlen {

class EngineRenderer;

// A failure reported by the engine: its own error code and text, and the property or command it
// belongs to. The texts are the engine's and may name an address: log them only masked.
class EngineError : public std::exception {
public:
    EngineError(QString code, int engineCode, QString detail, QString subject = {});

    // Stable codes: "engineUnavailable", "engineRefused", "engineOpenFailed", "engineOpenCancelled",
    // "engineDisposed".
    const QString& code() const { return code_; }
    int engineCode() const { return engineCode_; }
    const QString& detail() const { return detail_; }
    const QString& subject() const { return subject_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    QString code_;
    int engineCode_;
    QString detail_;
    QString subject_;
    QByteArray what_;
};

enum class EngineEndReason { eof, stop, quit, error, redirect, unknown };

struct EngineEvent {
    enum class Type { propertyChange, hook, log, startFile, fileLoaded, endFile, playbackRestart, shutdown };
    Type type = Type::propertyChange;
    QString name;        // property name, hook name, log prefix
    QVariant value;      // property value; invalid when the property is unavailable
    quint64 hookId = 0;  // for hooks: what continueHook takes
    qint64 entryId = 0;  // for startFile and endFile: the playlist entry
    EngineEndReason endReason = EngineEndReason::unknown;
    int error = 0;  // endFile: the engine's error code (negative) or 0
    QString level;  // log level
    QString text;   // log text, or the error text of endFile
};

class MediaEngine {
public:
    virtual ~MediaEngine() = default;

    // Before initialize(): one creation option. False when the engine does not know or refuses it.
    virtual bool setOption(const QString& name, const QString& value) = 0;
    virtual bool initialize() = 0;

    // Values are nodes: null, bool, integers, doubles, texts, lists and maps of these.
    virtual QFuture<void> setProperty(const QString& name, const QVariant& value) = 0;
    virtual QFuture<QVariant> getProperty(const QString& name) = 0;
    // A command with its arguments; answers the command's result node.
    virtual QFuture<QVariant> command(const QVariantList& args) = 0;
    virtual void observe(const QString& name) = 0;
    virtual void addHook(const QString& name, int priority) = 0;
    virtual void continueHook(quint64 hookId) = 0;
    virtual void requestLogMessages(const QString& level) = 0;
    virtual void setEventHandler(std::function<void(const EngineEvent&)> handler) = 0;

    // Ends the engine: pending requests fail with "engineDisposed", no event follows. Nothing
    // else is called afterwards. The future completes once the engine is gone.
    virtual QFuture<void> shutdown() = 0;

    // True for the native libmpv player: only it takes extra properties.
    virtual bool isNative() const = 0;
    // The video output through the render interface, or null when the engine has none.
    virtual EngineRenderer* renderer() { return nullptr; }
};

// What one video view draws with, on its render thread. Every call needs the view's GL context
// current there. While it exists it keeps the engine's core alive, so the engine ends after it;
// its destructor frees the render context (on the render thread, with the context current).
class EngineRenderState {
public:
    virtual ~EngineRenderState() = default;
    // Makes the render context; false when the engine refuses (another view's context still exists,
    // or the engine has ended). `frameReady` runs on any thread when a new frame wants drawing: it
    // only posts, and it is not called once the state is gone.
    virtual bool create(std::function<void*(const char* name)> procAddress, std::function<void()> frameReady) = 0;
    virtual bool created() const = 0;
    // Takes the engine's news after `frameReady` without drawing (what the engine asks of the render
    // thread, a decoder's frame buffers among it); true when a new frame waits to be drawn.
    virtual bool update() = 0;
    // Draws the current frame into the framebuffer object the GL way (first row at the bottom), as
    // a texture is sampled; true when a new frame was drawn.
    virtual bool render(int fbo, int width, int height) = 0;
    // The frame drawn last is on the screen.
    virtual void reportSwap() = 0;
};

// The engine's render interface as the video view needs it. UI thread.
class EngineRenderer {
public:
    virtual ~EngineRenderer() = default;
    // A render state for one view; null once the engine is ending. `releaseNeeded` runs on the UI
    // thread when the engine ends while the state exists: the view lets go of it soon.
    virtual std::shared_ptr<EngineRenderState> attach(std::function<void()> releaseNeeded) = 0;
    // A view holds a render state whose context exists.
    virtual bool attached() const = 0;
};

}  // namespace oxlen
