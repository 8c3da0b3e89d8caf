/*
 * Runs libmpv behind futures and events. A request gets a numbered entry in pending_, goes out as
 * an asynchronous call carrying that number, and is settled when drain() reads the reply; other
 * events of interest pass through drain() to the handler. Options are accepted until initialize()
 * succeeds. Each view's MpvRenderState shares ownership of the Core with the engine, so shutting
 * down fails the open requests, asks the views to let go, and leaves the core to end after its
 * last owner. ended_ is set first on both ways out, and makes new requests fail at once.
 */
#include "core/services/playback/mpv_engine.h"

#include "core/services/playback/engine_text.h"
#include "core/services/playback/mpv_library.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <clocale>
#include <cstring>
#include <vector>

namespace oxlen {

namespace {

// Opened by the first engine, which exists before anything here is called.
const MpvLibrary& mpv() {
    return *MpvLibrary::open();
}

// A node tree built from a QVariant; owns every byte it points to.
class NodeBuilder {
public:
    // Picks the mpv format from the variant's type, so the list {"seek", 10} becomes a node array
    // holding a string and an int64. Strings and containers in the returned node point into this
    // builder, which must therefore outlive the call that reads the node.
    mpv_node build(const QVariant& value) {
        mpv_node node{};
        switch (value.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr: node.format = MPV_FORMAT_NONE; break;
            case QMetaType::Bool:
                node.format = MPV_FORMAT_FLAG;
                node.u.flag = value.toBool() ? 1 : 0;
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                node.format = MPV_FORMAT_INT64;
                node.u.int64 = value.toLongLong();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                node.format = MPV_FORMAT_DOUBLE;
                node.u.double_ = value.toDouble();
                break;
            case QMetaType::QVariantList:
            case QMetaType::QStringList: {
                const QVariantList list = value.toList();
                // At least one slot is allocated, so an empty list still hands over a non-null
                // array, with num 0.
                auto& items = lists_.emplace_back(std::make_unique<mpv_node[]>(std::max<qsizetype>(list.size(), 1)));
                auto& holder = nodeLists_.emplace_back(std::make_unique<mpv_node_list>());
                for (qsizetype i = 0; i < list.size(); ++i) items[i] = build(list[i]);
                holder->num = int(list.size());
                holder->values = items.get();
                holder->keys = nullptr;
                node.format = MPV_FORMAT_NODE_ARRAY;
                node.u.list = holder.get();
                break;
            }
            case QMetaType::QVariantMap: {
                const QVariantMap map = value.toMap();
                auto& items = lists_.emplace_back(std::make_unique<mpv_node[]>(std::max<qsizetype>(map.size(), 1)));
                auto& keys = keys_.emplace_back(std::make_unique<char*[]>(std::max<qsizetype>(map.size(), 1)));
                auto& holder = nodeLists_.emplace_back(std::make_unique<mpv_node_list>());
                int i = 0;
                for (auto it = map.begin(); it != map.end(); ++it, ++i) {
                    keys[i] = text(it.key());
                    items[i] = build(it.value());
                }
                holder->num = i;
                holder->values = items.get();
                holder->keys = keys.get();
                node.format = MPV_FORMAT_NODE_MAP;
                node.u.list = holder.get();
                break;
            }
            default:
                // Types without a case of their own, QString among them, travel as their
                // toString() text.
                node.format = MPV_FORMAT_STRING;
                node.u.string = text(value.toString());
                break;
        }
        return node;
    }

private:
    char* text(const QString& value) {
        // Each QByteArray sits behind its own pointer, so its bytes stay where they are when
        // texts_ grows and moves its elements.
        return texts_.emplace_back(std::make_unique<QByteArray>(value.toUtf8()))->data();
    }
    std::vector<std::unique_ptr<QByteArray>> texts_;
    std::vector<std::unique_ptr<mpv_node[]>> lists_;
    std::vector<std::unique_ptr<char*[]>> keys_;
    std::vector<std::unique_ptr<mpv_node_list>> nodeLists_;
};

// Copies a node tree into Qt values, recursing through arrays and maps. The copy matters because
// libmpv owns the node and may reuse its memory at the next wait_event(). Formats without a case,
// MPV_FORMAT_NONE included, give an invalid QVariant.
QVariant fromNode(const mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING: return QString::fromUtf8(node.u.string);
        case MPV_FORMAT_FLAG: return bool(node.u.flag);
        case MPV_FORMAT_INT64: return qlonglong(node.u.int64);
        case MPV_FORMAT_DOUBLE: return node.u.double_;
        case MPV_FORMAT_NODE_ARRAY: {
            QVariantList list;
            for (int i = 0; i < node.u.list->num; ++i) list.append(fromNode(node.u.list->values[i]));
            return list;
        }
        case MPV_FORMAT_NODE_MAP: {
            QVariantMap map;
            for (int i = 0; i < node.u.list->num; ++i)
                map.insert(QString::fromUtf8(node.u.list->keys[i]), fromNode(node.u.list->values[i]));
            return map;
        }
        default: return {};
    }
}

// Takes the raw integer so that a reason with no case here ends up as unknown instead of an
// out-of-range value.
EngineEndReason endReason(int reason) {
    switch (reason) {
        case MPV_END_FILE_REASON_EOF: return EngineEndReason::eof;
        case MPV_END_FILE_REASON_STOP: return EngineEndReason::stop;
        case MPV_END_FILE_REASON_QUIT: return EngineEndReason::quit;
        case MPV_END_FILE_REASON_ERROR: return EngineEndReason::error;
        case MPV_END_FILE_REASON_REDIRECT: return EngineEndReason::redirect;
        default: return EngineEndReason::unknown;
    }
}

QString errorText(int error) {
    return QString::fromUtf8(mpv().error_string(error));
}

}  // namespace

// The mpv core, shared by the engine and the views' render states: it ends (off the UI thread) once
// the last of them lets go, so no render context outlives it.
struct MpvEngine::Core {
    mpv_handle* handle = nullptr;
    // Finished once the handle is destroyed, or at once if there is none. It is shared because the
    // worker still needs it after the Core itself is gone.
    std::shared_ptr<QPromise<void>> ended = std::make_shared<QPromise<void>>();

    Core() { ended->start(); }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() {
        // There is no handle when creation failed, or when the engine's destructor took it out to
        // end it there.
        if (!handle) {
            ended->finish();
            return;
        }
        // Ending can wait for network reads to give up: on a worker.
        runOnWorker([handle = handle, ended = ended] {
            mpv().terminate_destroy(handle);
            ended->finish();
        });
    }
};

namespace {

// One view's render context, made, used and freed on the view's render thread.
class MpvRenderState final : public EngineRenderState {
public:
    explicit MpvRenderState(std::shared_ptr<MpvEngine::Core> core) : core_(std::move(core)) {}
    MpvRenderState(const MpvRenderState&) = delete;
    MpvRenderState& operator=(const MpvRenderState&) = delete;
    // The callback is cleared before the context is freed, so libmpv stops calling into this
    // object first. core_ is a member and so is released after this body: the context is gone
    // before the core can end, even when this was the last owner.
    ~MpvRenderState() override {
        if (!context_) return;
        mpv().render_context_set_update_callback(context_, nullptr, nullptr);
        mpv().render_context_free(context_);
    }

    // Repeated calls after a success return true and ignore their arguments. After a failure
    // context_ is null again, so another call tries afresh.
    bool create(std::function<void*(const char*)> procAddress, std::function<void()> frameReady) override {
        if (context_) return true;
        // Both functions are stored before libmpv is involved: it asks for GL addresses while the
        // context is being created, and may report a frame from its own threads once the callback
        // is set.
        procAddress_ = std::move(procAddress);
        frameReady_ = std::move(frameReady);
        mpv_opengl_init_params gl{&MpvRenderState::procAddress, this};
        // With advanced control on, libmpv expects render_context_update() to be called after its
        // update callback; update() does that.
        int advanced = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const int error = mpv().render_context_create(&context_, core_->handle, params);
        if (error < 0) {
            qCWarning(logPlayback) << "engine render context failed:" << errorText(error);
            context_ = nullptr;
            return false;
        }
        // Called on libmpv's threads: only posts (through the view's own hook).
        mpv().render_context_set_update_callback(
            context_, [](void* self) { static_cast<MpvRenderState*>(self)->frameReady_(); }, this);
        // Set last, so attached() on the UI thread does not count this view before its context is
        // complete.
        created_ = true;
        return true;
    }

    bool created() const override { return created_; }

    // Remembers a reported frame until render() draws it. If the first call sees the frame flag
    // and a second finds nothing new, both return true, so asking twice does not lose the frame.
    bool update() override {
        if (!context_) return false;
        if (mpv().render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) frameWaiting_ = true;
        return frameWaiting_;
    }

    // Draws in any case once a context exists, but returns true only when the drawing succeeded
    // and a new frame was waiting. A repaint with no new frame therefore draws and returns false.
    bool render(int fbo, int width, int height) override {
        if (!context_) return false;
        // Asks again here to include a frame that came after the last update(). The flag is then
        // cleared before drawing, so a failed draw uses the frame up too.
        const bool fresh = update();
        frameWaiting_ = false;
        // The last 0 leaves the framebuffer's internal format unspecified.
        mpv_opengl_fbo target{fbo, width, height, 0};
        // No flip: Qt Quick samples the item's framebuffer as a GL texture, rows bottom-up as GL
        // draws them (flipping here shows the picture upside down).
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        return mpv().render_context_render(context_, params) >= 0 && fresh;
    }

    void reportSwap() override {
        if (context_) mpv().render_context_report_swap(context_);
    }

private:
    // Static because libmpv takes a plain C function; self is the pointer put into the init
    // parameters by create().
    static void* procAddress(void* self, const char* name) {
        auto* state = static_cast<MpvRenderState*>(self);
        return state->procAddress_ ? state->procAddress_(name) : nullptr;
    }

    std::shared_ptr<MpvEngine::Core> core_;
    mpv_render_context* context_ = nullptr;
    std::function<void*(const char*)> procAddress_;
    std::function<void()> frameReady_;
    std::atomic<bool> created_ = false;  // read on the UI thread
    bool frameWaiting_ = false;          // taken by update(), not drawn yet
};

}  // namespace

// Throws when the library or the handle is missing. The destructor does not run in that case, but
// core_ is already a complete member and cleans up after itself, with a null handle.
MpvEngine::MpvEngine() {
    // libmpv refuses to start unless numbers are formatted the C way; the application object has
    // set the user's locale by now.
    std::setlocale(LC_NUMERIC, "C");
    QString unopened;
    if (!MpvLibrary::open(&unopened)) {
        qCWarning(logPlayback).noquote() << "libmpv cannot be opened:" << unopened;
        throw EngineError(QStringLiteral("engineUnavailable"), MPV_ERROR_UNSUPPORTED, unopened);
    }
    core_ = std::make_shared<Core>();
    // handle_ is a plain copy for quick use; the Core remains the owner.
    core_->handle = handle_ = mpv().create();
    if (!handle_) throw EngineError(QStringLiteral("engineUnavailable"), MPV_ERROR_NOMEM, QStringLiteral("mpv_create"));
    // Called on any of libmpv's threads: only post.
    mpv().set_wakeup_callback(
        handle_,
        [](void* self) {
            // The queued call uses the engine as its context object, so drain() runs on the
            // engine's thread, and Qt drops calls still queued when the engine is destroyed.
            QMetaObject::invokeMethod(
                static_cast<MpvEngine*>(self), [engine = static_cast<MpvEngine*>(self)] { engine->drain(); },
                Qt::QueuedConnection);
        },
        this);
}

MpvEngine::~MpvEngine() {
    if (!ended_) {
        // Not shut down through the player: end here, blocking, as a last resort.
        ended_ = true;
        failAll();
        mpv().set_wakeup_callback(handle_, nullptr, nullptr);
        releaseViews();
        // With no view holding on, the handle is taken out and ended here, which leaves ~Core
        // nothing to destroy. Otherwise the remaining render states keep the core, and the last
        // one ends it on a worker.
        if (core_.use_count() == 1) {
            mpv().terminate_destroy(std::exchange(core_->handle, nullptr));
        }
        handle_ = nullptr;
        core_.reset();
    }
}

// False means the option was not applied: the engine has ended, is already initialised, or libmpv
// refused the name or value. A refusal is only logged, so one unknown option does not stop the
// start.
bool MpvEngine::setOption(const QString& name, const QString& value) {
    if (ended_ || initialized_) return false;
    const int error = mpv().set_option_string(handle_, name.toUtf8().constData(), value.toUtf8().constData());
    if (error < 0) {
        qCDebug(logPlayback) << "engine option skipped:" << name << errorText(error);
        return false;
    }
    return true;
}

bool MpvEngine::initialize() {
    // A repeated call does not initialise twice; it returns the earlier result, which stays true
    // even after the engine has ended.
    if (ended_ || initialized_) return initialized_;
    const int error = mpv().initialize(handle_);
    if (error < 0) {
        qCWarning(logPlayback) << "engine initialisation failed:" << errorText(error);
        return false;
    }
    initialized_ = true;
    return true;
}

// Ids start at 1, which leaves 0 for calls whose reply nobody waits for. The entry must exist
// before the request is sent, as both the reply and an immediate refusal look it up by id.
quint64 MpvEngine::track(Pending pending) {
    const quint64 id = nextRequest_++;
    pending_.emplace(id, std::move(pending));
    return id;
}

// Finishes one request, with a negative error becoming an EngineError. An id with no entry is
// ignored; that is how the reply to the stop command, sent with id 0, is dropped.
void MpvEngine::settle(quint64 id, int error, const QVariant& value) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The entry leaves the map before its promise finishes, because a continuation may run right
    // inside finish() and start a new request, changing pending_.
    Pending pending = std::move(it->second);
    pending_.erase(it);
    // Generic, because the two kinds of promise have different types but fail the same way.
    const auto fail = [&](auto& promise) {
        promise.setException(std::make_exception_ptr(
            EngineError(QStringLiteral("engineRefused"), error, errorText(error), pending.subject)));
        promise.finish();
    };
    if (pending.done) {
        if (error < 0) {
            fail(*pending.done);
        } else {
            pending.done->finish();
        }
    } else if (pending.value) {
        if (error < 0) {
            fail(*pending.value);
        } else {
            pending.value->addResult(value);
            pending.value->finish();
        }
    }
}

void MpvEngine::failAll() {
    // Works on a moved-out map, since continuations run by finish() may call back into the engine.
    // The callers set ended_ first, so a request made from there fails at once and is not added to
    // pending_.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, p] : pending) {
        const auto error = std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {}, p.subject));
        if (p.done) {
            p.done->setException(error);
            p.done->finish();
        }
        if (p.value) {
            p.value->setException(error);
            p.value->finish();
        }
    }
}

// The future finishes when libmpv's reply reaches drain(), not when the call is queued, so it
// needs the engine's thread to keep handling events.
QFuture<void> MpvEngine::setProperty(const QString& name, const QVariant& value) {
    if (ended_)
        return failedFuture<void>(std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {}, name)));
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    const quint64 id = track({promise, nullptr, name});
    // The builder only has to live until the call returns, as libmpv copies the node's data for
    // the asynchronous work.
    NodeBuilder builder;
    mpv_node node = builder.build(value);
    const int error = mpv().set_property_async(handle_, id, name.toUtf8().constData(), MPV_FORMAT_NODE, &node);
    // A negative result here means the request was not queued and no reply will follow, so it is
    // settled on the spot and the caller gets an already failed future.
    if (error < 0) settle(id, error, {});
    return future;
}

// Asks for the node format whatever the property's own type; drain() converts the reply with
// fromNode().
QFuture<QVariant> MpvEngine::getProperty(const QString& name) {
    if (ended_)
        return failedFuture<QVariant>(
            std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {}, name)));
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    const quint64 id = track({nullptr, promise, name});
    const int error = mpv().get_property_async(handle_, id, name.toUtf8().constData(), MPV_FORMAT_NODE);
    if (error < 0) settle(id, error, {});
    return future;
}

QFuture<QVariant> MpvEngine::command(const QVariantList& args) {
    // The command's name, kept so that an error can say what failed.
    const QString subject = args.isEmpty() ? QString() : args.first().toString();
    if (ended_)
        return failedFuture<QVariant>(
            std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {}, subject)));
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> future = promise->future();
    const quint64 id = track({nullptr, promise, subject});
    NodeBuilder builder;
    mpv_node node = builder.build(args);
    const int error = mpv().command_node_async(handle_, id, &node);
    if (error < 0) settle(id, error, {});
    return future;
}

void MpvEngine::observe(const QString& name) {
    if (ended_) return;
    // The id only needs to be passed along: drain() tells properties apart by the name in the
    // event.
    mpv().observe_property(handle_, nextObserve_++, name.toUtf8().constData(), MPV_FORMAT_NODE);
}

// Once a hook fires, libmpv holds its work at that point until continueHook() is called with the
// hookId carried by the event, so a handler must answer each one.
void MpvEngine::addHook(const QString& name, int priority) {
    if (ended_) return;
    mpv().hook_add(handle_, 0, name.toUtf8().constData(), priority);
}

void MpvEngine::continueHook(quint64 hookId) {
    if (ended_) return;
    mpv().hook_continue(handle_, hookId);
}

void MpvEngine::requestLogMessages(const QString& level) {
    if (ended_) return;
    mpv().request_log_messages(handle_, level.toUtf8().constData());
}

void MpvEngine::setEventHandler(std::function<void(const EngineEvent&)> handler) {
    handler_ = std::move(handler);
}

void MpvEngine::deliver(const EngineEvent& event) {
    // Without a handler the event is dropped, not kept for one set later.
    if (handler_) guarded([&] { handler_(event); });
}

// Reads libmpv's queue until it is empty, as one wake-up may stand for several events. For
// example, volume=1, volume=2, mute=true, end of file, volume=3 reaches the handler as volume=2,
// mute=true, end of file, volume=3: the end of file flushes the first changes, and the end of the
// queue flushes the last.
void MpvEngine::drain() {
    // Property changes wait until another kind of event or the end of the batch, keeping only
    // each property's last value: the UI sees at most one change per property per wake-up.
    std::vector<EngineEvent> changes;
    const auto flush = [&] {
        auto batch = std::move(changes);
        changes.clear();
        for (const auto& change : batch) {
            if (ended_) return;
            deliver(change);
        }
    };
    QPointer<MpvEngine> self(this);
    // ended_ is checked on every round because a handler or a continuation may call shutdown(),
    // which sets handle_ to null.
    while (self && !ended_) {
        // A timeout of 0 never blocks the thread. The event and its data last only until the next
        // call, so whatever is kept gets copied into out or value.
        mpv_event* event = mpv().wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        EngineEvent out;
        switch (event->event_id) {
            case MPV_EVENT_SET_PROPERTY_REPLY:
            case MPV_EVENT_COMMAND_REPLY:
            case MPV_EVENT_GET_PROPERTY_REPLY: {
                QVariant value;
                if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY && event->error >= 0) {
                    const auto* property = static_cast<mpv_event_property*>(event->data);
                    if (property->format == MPV_FORMAT_NODE) value = fromNode(*static_cast<mpv_node*>(property->data));
                } else if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->error >= 0) {
                    value = fromNode(static_cast<mpv_event_command*>(event->data)->result);
                }
                // Replies are settled at once and do not flush the collected changes, so a future
                // can finish before the handler hears of a property change that was queued
                // earlier.
                settle(event->reply_userdata, event->error, value);
                continue;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* property = static_cast<mpv_event_property*>(event->data);
                out.type = EngineEvent::Type::propertyChange;
                out.name = QString::fromUtf8(property->name);
                // When the property has no value at the moment, the format is not a node and
                // out.value stays invalid; the change is still delivered.
                if (property->format == MPV_FORMAT_NODE) out.value = fromNode(*static_cast<mpv_node*>(property->data));
                const auto same = std::find_if(changes.begin(), changes.end(),
                                               [&](const EngineEvent& e) { return e.name == out.name; });
                if (same != changes.end()) {
                    // Overwrites the value in place, so the property keeps the position of its
                    // first change in the batch.
                    same->value = out.value;
                } else {
                    changes.push_back(std::move(out));
                }
                continue;
            }
            case MPV_EVENT_HOOK: {
                const auto* hook = static_cast<mpv_event_hook*>(event->data);
                out.type = EngineEvent::Type::hook;
                out.name = QString::fromUtf8(hook->name);
                out.hookId = hook->id;
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                const auto* log = static_cast<mpv_event_log_message*>(event->data);
                out.type = EngineEvent::Type::log;
                out.name = QString::fromUtf8(log->prefix);
                out.level = QString::fromUtf8(log->level);
                // libmpv ends its log lines with a newline, which trimmed() removes.
                out.text = QString::fromUtf8(log->text).trimmed();
                break;
            }
            case MPV_EVENT_START_FILE:
                out.type = EngineEvent::Type::startFile;
                out.entryId = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
                break;
            case MPV_EVENT_FILE_LOADED: out.type = EngineEvent::Type::fileLoaded; break;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                out.type = EngineEvent::Type::endFile;
                out.entryId = end->playlist_entry_id;
                out.endReason = endReason(end->reason);
                // The error number is passed on in every case, but a text is added only for a
                // negative one, which marks a failure.
                out.error = end->error;
                if (end->error < 0) out.text = errorText(end->error);
                break;
            }
            case MPV_EVENT_PLAYBACK_RESTART: out.type = EngineEvent::Type::playbackRestart; break;
            case MPV_EVENT_SHUTDOWN: out.type = EngineEvent::Type::shutdown; break;
            // Other events are skipped without a flush, so they do not split a run of property
            // changes.
            default: continue;
        }
        // Changes that came before this event are delivered ahead of it, so the handler already
        // knows the state the event belongs to. The check is repeated afterwards because those
        // deliveries may have ended the engine.
        flush();
        if (!self || ended_) return;
        deliver(out);
    }
    if (self && !ended_) flush();
}

// The returned future finishes when the core is really gone, which may wait for views to free
// their contexts. A second call returns a finished future without waiting for that.
QFuture<void> MpvEngine::shutdown() {
    if (ended_) return doneFuture();
    ended_ = true;
    handler_ = nullptr;
    failAll();
    mpv().set_wakeup_callback(handle_, nullptr, nullptr);
    // The render contexts go first, on their render threads: the core ends once they are freed.
    releaseViews();
    // Cleared only after releaseViews(), which still sends a command through it.
    handle_ = nullptr;
    // Taken before core_ is let go, since the Core may be destroyed on the next line; the promise
    // lives on with the worker.
    QFuture<void> ended = core_->ended->future();
    core_.reset();
    return ended;
}

// Hooks are gathered and views_ is emptied before any hook runs, so a hook that calls back into
// the engine cannot disturb the loop. Views whose state is already gone hold nothing, and their
// hooks are dropped uncalled.
void MpvEngine::releaseViews() {
    std::vector<std::function<void()>> hooks;
    bool held = false;
    for (View& view : views_) {
        if (view.state.expired()) continue;
        held = true;
        hooks.push_back(std::move(view.releaseNeeded));
    }
    views_.clear();
    // Nothing plays on while a view's render thread lets go of the core.
    if (held) {
        const char* stop[] = {"stop", nullptr};
        // Id 0 matches no entry in pending_, so nobody waits for this reply.
        mpv().command_async(handle_, 0, stop);
    }
    for (auto& hook : hooks) {
        if (hook) guarded([&] { hook(); });
    }
}

// Returns null once the engine has ended. The engine keeps only a weak pointer, so the view
// decides how long its state lives; entries of views that are gone are cleared out here. The state
// has no context until create() is called on the render thread.
std::shared_ptr<EngineRenderState> MpvEngine::attach(std::function<void()> releaseNeeded) {
    if (ended_) return nullptr;
    std::erase_if(views_, [](const View& view) { return view.state.expired(); });
    auto state = std::make_shared<MpvRenderState>(core_);
    views_.push_back(View{state, std::move(releaseNeeded)});
    return state;
}

// True only if some live state has completed create(); a view that has attached but not yet built
// its context does not count.
bool MpvEngine::attached() const {
    for (const View& view : views_) {
        if (auto state = view.state.lock(); state && state->created()) return true;
    }
    return false;
}

}  // namespace oxlen

#include "moc_mpv_engine.cpp"
