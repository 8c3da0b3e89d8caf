#pragma once

// What a desktop detail page reaches: the state's signals, the session, the library, the
// downloads, the list flows, the toasts, the texts and the player. Every reference must outlive
// the page.

#include "core/models/media.h"
#include "features/player/player_pages.h"

#include <QFuture>
#include <QObject>

#include <functional>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class DesktopDialogs;
class DownloadsFacade;
class LibraryFacade;
class ListFlows;
class Timers;
class ToastCenter;

// Starts an item on the player (PlayerPages::playItem); completes when the player closed.
using DetailPlay = std::function<QFuture<void>(const MediaItemPtr& item, PlayItemOptions options, QObject* caller)>;

struct DetailPageParts {
    const AppState& state;
    const AppSession& session;
    LibraryFacade& library;
    DownloadsFacade& downloads;
    ListFlows* lists = nullptr;  // none: My list toggles alone
    DesktopDialogs& dialogs;
    ToastCenter& toasts;
    const AppTexts& texts;
    Timers& timers;
    DetailPlay play;
};

}  // namespace oxlen
