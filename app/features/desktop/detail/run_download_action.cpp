/*
 * Carries out a press on the download button by asking the downloads facade for the item's state
 * and acting on the first state that matches. Cancelling waits for the dialog's answer inside the
 * returned future, while starting and resuming return at once and leave their transfer to
 * tellFailure(). Errors therefore take two ways: those thrown while choosing or cancelling reach
 * the caller's future, those of a running transfer become a toast.
 */
#include "features/desktop/detail/run_download_action.h"

#include "core/services/app/downloads_facade.h"
#include "core/services/app/readable_error.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "features/desktop/desktop_dialogs.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

#include <QPointer>

#include <memory>

namespace oxlen {

namespace {

constexpr std::chrono::milliseconds kToast{3000};

// The transfer goes on after the start: only its failure is told, while the context lives.
// A worker that failed leaves its download paused; a cancelled one leaves none, and says nothing.
void tellFailure(QObject* context, DownloadActionParts parts, const MediaItemPtr& item, QFuture<void> transfer) {
    // The parts and the item are captured by value because the transfer can end long after the
    // caller returned. The parts hold references, so the services behind them must outlive the
    // transfer.
    thenOn(transfer, context, [parts, item](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (!parts.downloads.isDownloadPaused(*item)) return;
            const QString reason = readableError(std::current_exception(), parts.texts.localizations());
            parts.toasts.present(parts.texts.downloadFailedToast(reason), Toast::Type::Error, kToast);
        }
    });
}

}  // namespace

QFuture<void> runDownloadAction(QObject* context, DownloadActionParts parts, const MediaItemPtr& item) {
    return attempt([&]() -> QFuture<void> {
        // A null item is tested first, since each later check dereferences it.
        if (!item || !DownloadsFacade::canDownload(*item)) return doneFuture();
        DownloadsFacade& downloads = parts.downloads;
        if (downloads.isDownloading(*item)) {
            ConfirmDialogArgs args;
            args.title = parts.texts.downloadCancel();
            args.message = parts.texts.downloadCancelConfirmMessage();
            args.confirmLabel = parts.texts.downloadCancel();
            args.cancelLabel = parts.texts.downloadKeepDownloading();
            args.destructive = true;
            // The answer comes after this function returned, so the lambda keeps its own copies. A
            // dialog that ends without a result counts as "keep downloading".
            return thenOn(parts.dialogs.confirm(args), context, [parts, item](QFuture<bool> answer) {
                if (answer.resultCount() == 0 || !answer.result()) return;
                parts.downloads.cancelDownload(item);
            });
        }
        if (downloads.isDownloaded(*item)) return doneFuture();
        // Waiting for Wi-Fi is asked before queued: an item for which both hold gets only the
        // Wi-Fi toast.
        if (downloads.isDownloadWaitingForWifi(*item)) {
            parts.toasts.present(parts.texts.downloadWaitingForWifiToast(), Toast::Type::Info, kToast);
            return doneFuture();
        }
        if (downloads.isDownloadQueued(*item)) {
            parts.toasts.present(parts.texts.downloadQueuedToast(), Toast::Type::Info, kToast);
            return doneFuture();
        }
        if (downloads.isDownloadPaused(*item)) {
            tellFailure(context, parts, item, downloads.resumeDownloadAndWait(item));
            return doneFuture();
        }
        tellFailure(context, parts, item, downloads.downloadItem(item));
        return doneFuture();
    });
}

}  // namespace oxlen
