/*
 * Turns each question into a request object for the views and a future for the caller. An ask
 * method fills the request and gives `add` a callback that holds the promise; the first accepted
 * answer goes through `finish`, which runs that callback and then signals the change. Answering
 * and letting go are separate steps: an answered request stays listed until `release`, so its view
 * can still read it while closing. The owner recomputes its open flag when a request is added or
 * finished.
 */
#include "features/desktop/desktop_dialogs.h"

#include "core/util/guarded.h"

#include <QPromise>

#include <memory>

namespace oxlen {

namespace {

// Shared because `std::function` needs a copyable callback, while a `QPromise` can only be moved.
template <class T>
std::shared_ptr<QPromise<T>> startedPromise() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <class T>
void fulfil(QPromise<T>& promise, T value) {
    promise.addResult(std::move(value));
    promise.finish();
}

}  // namespace

DesktopDialogRequest::DesktopDialogRequest(Kind kind, QObject* parent) : QObject(parent), kind_(kind) {}

void DesktopDialogRequest::confirm() {
    if (kind_ == Kind::Confirm) finish(true);
}

void DesktopDialogRequest::submitText(const QString& text) {
    if (kind_ == Kind::Text) finish(text);
}

// Only a checklist fills the flags, so for the other kinds every index is out of range.
void DesktopDialogRequest::toggle(int index) {
    if (index < 0 || index >= checked_.size()) return;
    setChecked(index, !checked_.at(index));
}

void DesktopDialogRequest::setChecked(int index, bool value) {
    if (finished_ || index < 0 || index >= checked_.size() || checked_.at(index) == value) return;
    checked_[index] = value;
    Q_EMIT checkedChanged();
}

void DesktopDialogRequest::submitChecklist() {
    if (kind_ == Kind::Checklist && canConfirm()) finish(QList<bool>(checked_));
}

void DesktopDialogRequest::dismiss() {
    finish(std::monostate{});
}

void DesktopDialogRequest::release() {
    if (released_) return;
    // Completes the future of a dialog still open; after an answer this does nothing.
    dismiss();
    released_ = true;
    if (gone_) gone_();
}

void DesktopDialogRequest::finish(Answer answer) {
    if (finished_) return;
    // Set before the callback runs, so that an answer or dismissal arriving from inside it returns
    // at once.
    finished_ = true;
    // The caller's continuation may open the next dialog at once: the answer goes out first.
    if (auto done = std::exchange(done_, nullptr)) guarded([&] { done(answer); });
    Q_EMIT finishedChanged();
}

DesktopDialogs::DesktopDialogs(QObject* parent) : QObject(parent) {}

// Clearing `gone_` and disconnecting come first, so that no request calls back into an owner being
// destroyed. `done_` stays in place, so the dismissal still completes each waiting future.
DesktopDialogs::~DesktopDialogs() {
    for (const QPointer<DesktopDialogRequest>& request : std::as_const(requests_)) {
        if (!request) continue;
        request->gone_ = nullptr;
        request->disconnect(this);
        request->dismiss();
    }
}

QFuture<bool> DesktopDialogs::confirm(const ConfirmDialogArgs& args) {
    auto* request = new DesktopDialogRequest(DesktopDialogRequest::Kind::Confirm, this);
    request->title_ = args.title;
    request->message_ = args.message;
    request->confirmLabel_ = args.confirmLabel;
    request->cancelLabel_ = args.cancelLabel;
    request->destructive_ = args.destructive;
    auto promise = startedPromise<bool>();
    QFuture<bool> future = promise->future();
    add(request, [promise](const DesktopDialogRequest::Answer& answer) {
        // A dismissal carries `monostate`, for which `get_if` gives null, and the future receives
        // false.
        const bool* yes = std::get_if<bool>(&answer);
        fulfil(*promise, yes && *yes);
    });
    return future;
}

QFuture<std::optional<QString>> DesktopDialogs::askText(const TextDialogArgs& args) {
    auto* request = new DesktopDialogRequest(DesktopDialogRequest::Kind::Text, this);
    request->title_ = args.title;
    request->label_ = args.label;
    request->initialValue_ = args.initialValue;
    request->confirmLabel_ = args.confirmLabel;
    request->cancelLabel_ = args.cancelLabel;
    auto promise = startedPromise<std::optional<QString>>();
    QFuture<std::optional<QString>> future = promise->future();
    add(request, [promise](const DesktopDialogRequest::Answer& answer) {
        // An empty text is still a value here, which keeps it distinct from a dismissal.
        const QString* text = std::get_if<QString>(&answer);
        fulfil(*promise, text ? std::optional<QString>(*text) : std::nullopt);
    });
    return future;
}

QFuture<std::optional<QList<bool>>> DesktopDialogs::askChecklist(const ChecklistDialogArgs& args) {
    auto* request = new DesktopDialogRequest(DesktopDialogRequest::Kind::Checklist, this);
    request->title_ = args.title;
    request->items_ = args.items;
    // Three items start as false, false, false, and submitting is refused until one is set;
    // without items the dialog can only be dismissed.
    request->checked_ = QList<bool>(args.items.size(), false);
    request->confirmLabel_ = args.confirmLabel;
    request->cancelLabel_ = args.cancelLabel;
    auto promise = startedPromise<std::optional<QList<bool>>>();
    QFuture<std::optional<QList<bool>>> future = promise->future();
    add(request, [promise](const DesktopDialogRequest::Answer& answer) {
        const QList<bool>* flags = std::get_if<QList<bool>>(&answer);
        fulfil(*promise, flags ? std::optional<QList<bool>>(*flags) : std::nullopt);
    });
    return future;
}

// Both callbacks and the connection are in place before the first signal, so a listener may answer
// or release the request straight away.
DesktopDialogRequest* DesktopDialogs::add(DesktopDialogRequest* request,
                                          std::function<void(const DesktopDialogRequest::Answer&)> done) {
    request->done_ = std::move(done);
    request->gone_ = [this, request] {
        requests_.removeAll(request);
        // Deferred because `release` runs this from inside the request, which has to outlive the
        // call.
        request->deleteLater();
        Q_EMIT requestsChanged();
    };
    connect(request, &DesktopDialogRequest::finishedChanged, this, &DesktopDialogs::updateOpen);
    requests_.append(request);
    Q_EMIT requestsChanged();
    updateOpen();
    Q_EMIT opened(request);
    return request;
}

QList<DesktopDialogRequest*> DesktopDialogs::requests() const {
    QList<DesktopDialogRequest*> out;
    for (const QPointer<DesktopDialogRequest>& request : requests_)
        if (request) out.append(request);
    return out;
}

QList<QObject*> DesktopDialogs::shownRequests() const {
    QList<QObject*> out;
    for (DesktopDialogRequest* request : requests()) out.append(request);
    return out;
}

bool DesktopDialogs::anyOpen() const {
    for (const QPointer<DesktopDialogRequest>& request : requests_)
        if (request && !request->finished()) return true;
    return false;
}

// Signals only real changes. When an answer's callback opens the next dialog at once, the new
// request is listed before `finishedChanged` arrives, so the flag stays true throughout.
void DesktopDialogs::updateOpen() {
    const bool open = anyOpen();
    if (open == anyOpen_) return;
    anyOpen_ = open;
    Q_EMIT anyOpenChanged();
}

}  // namespace oxlen

#include "moc_desktop_dialogs.cpp"
