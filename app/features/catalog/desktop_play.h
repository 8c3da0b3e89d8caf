#pragma once

// The desktop's one-click play: resume where the user stopped, play anything else by the resume
// preference, and for a series load its episodes and play the one the series continues with.

#include "core/models/media.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

namespace oxlen {

class AppSession;
class AppTexts;
class LibraryFacade;
class PlayerPages;
class ToastCenter;

struct DesktopPlayServices {
    const AppSession& session;
    LibraryFacade& library;
    PlayerPages& player;
    ToastCenter& toasts;
    const AppTexts& texts;
};

// What Play resumes: none for a channel; a series' resume episode when it has an address and a
// position above 0; a movie or episode itself from a position of 1 ms.
MediaItemPtr desktopResumeTargetOf(LibraryFacade& library, const MediaItem& item);

// The ids of the recently played items, most recent first.
QStringList recentItemIds(const LibraryFacade& library);

// Completes when the play request was handled (a player shown has closed). `context` is the asking
// view: once it is gone nothing more happens. A series whose episodes fail to load or give none
// says so, unless the source changed meanwhile.
QFuture<void> playDesktopItem(QObject* context, DesktopPlayServices services, const MediaItemPtr& item);

}  // namespace oxlen
