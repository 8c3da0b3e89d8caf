#pragma once

// The download button's action for one item: a running download asks before it is cancelled, a
// downloaded one does nothing, a held one says why it waits, a paused one resumes, any other one
// starts. A failure to resume or start shows "Download failed: " and the readable error.

#include "core/models/media.h"

#include <QFuture>
#include <QObject>

namespace oxlen {

class AppTexts;
class DesktopDialogs;
class DownloadsFacade;
class ToastCenter;

struct DownloadActionParts {
    DownloadsFacade& downloads;
    DesktopDialogs& dialogs;
    ToastCenter& toasts;
    const AppTexts& texts;
};

// Completes when the action ended (a started download's transfer is not awaited); what throws
// reaches the future.
// Continues on `context`: once it is gone nothing more is shown.
QFuture<void> runDownloadAction(QObject* context, DownloadActionParts parts, const MediaItemPtr& item);

}  // namespace oxlen
