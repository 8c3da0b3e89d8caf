#pragma once

// The one C entry of the application library: the host hands in its arguments and its messenger
// and receives the root item of its Qt Quick window. Both deliverables are built by the same
// compiler from this tree.

#include "core/platform/messenger.h"

#include <QByteArrayList>

#include <functional>

class QQuickItem;

namespace oxlen {

inline constexpr int appEntryVersion = 2;
inline constexpr char appEntrySymbol[] = "oxlen_app_entry";

struct AppEntryArguments {
    int version = appEntryVersion;
    QByteArrayList arguments;  // UTF-8; the application reads none of them
    Messenger* messenger = nullptr;
};

struct AppEntryResult {
    // The root item, without a parent: the host puts it into its window's content item, keeps it
    // the window's size and owns it (it goes before the window).
    QQuickItem* rootItem = nullptr;
    // Asked when the window is about to close; the application answers (at once or later, on the
    // event loop) whether the exit may go on. Empty: the window closes at once.
    std::function<void(std::function<void(bool allowed)> answer)> requestExit;
};

// Fills `result`; false when the application cannot start.
using AppEntryFunction = bool (*)(const AppEntryArguments& arguments, AppEntryResult& result);

}  // namespace oxlen
