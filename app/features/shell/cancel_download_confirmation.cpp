/*
 * Each question is a promise held in pending_: ask() starts one and returns its future, and the
 * three slots called from QML all end in answer(), which settles it. Holding a promise is also
 * what open() reports, so openChanged follows each change of it while the object lives.
 */
#include "features/shell/cancel_download_confirmation.h"

#include "core/util/guarded.h"
#include "ui/design/theme.h"

namespace oxlen {

namespace {
void finish(QPromise<bool>& promise, bool confirmed) {
    promise.addResult(confirmed);
    promise.finish();
}
}  // namespace

CancelDownloadConfirmation::CancelDownloadConfirmation(QObject* parent) : QObject(parent) {}

CancelDownloadConfirmation::~CancelDownloadConfirmation() {
    if (pending_) finish(*pending_, false);
}

QFuture<bool> CancelDownloadConfirmation::ask(Theme* theme) {
    auto next = std::make_unique<QPromise<bool>>();
    next->start();
    QFuture<bool> result = next->future();
    if (pending_) finish(*pending_, false);
    pending_ = std::move(next);
    theme_ = theme;
    Q_EMIT openChanged();
    return result;
}

void CancelDownloadConfirmation::answer(bool confirmed) {
    // A dismissed() that arrives after a button has answered finds no promise and does nothing.
    if (!pending_) return;
    // Taken out first, so open() is already false when listeners and the asker's continuation run.
    std::unique_ptr<QPromise<bool>> done = std::move(pending_);
    theme_ = nullptr;
    Q_EMIT openChanged();
    finish(*done, confirmed);
}

void CancelDownloadConfirmation::keepDownloading() {
    guarded([this] { answer(false); });
}

void CancelDownloadConfirmation::cancelDownload() {
    guarded([this] { answer(true); });
}

void CancelDownloadConfirmation::dismissed() {
    guarded([this] { answer(false); });
}

QFuture<bool> confirmCancelDownload(CancelDownloadConfirmation& dialog, Theme* theme) {
    return dialog.ask(theme);
}

}  // namespace oxlen

#include "moc_cancel_download_confirmation.cpp"
