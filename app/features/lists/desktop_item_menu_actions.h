#pragma once

// What the desktop's item context menu offers for an item and its default My list toggle: Play or
// Resume (by the item's resume target), the list entry, Details where the caller has them.

#include "core/models/media.h"
#include "features/desktop/desktop_page_stack.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace oxlen {

class AppTexts;
class LibraryFacade;
class ListFlows;
class ToastCenter;

class DesktopItemMenuActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root")
public:
    struct Parts {
        LibraryFacade& library;
        ListFlows& lists;
        ToastCenter& toasts;
        const AppTexts& texts;
    };

    explicit DesktopItemMenuActions(Parts parts, QObject* parent = nullptr);

    // The menu's default Play (the desktop's one-click play), for callers that give none.
    void setPlay(std::function<void(const MediaItemPtr&)> play) { play_ = std::move(play); }

    // What Play resumes: none for a channel; a series' resume episode when it has an address and a
    // position above 0; a movie or episode itself from a position of 1 ms.
    MediaItemPtr resumeTargetOf(const MediaItem& item) const;

    // { action: "play" | "list" | "details", label } for the item (a MediaItemPtr).
    Q_INVOKABLE QVariantList entries(const QVariant& item, const QString& listLabel, bool details) const;
    // The list picker, or My list toggled; a failure (a reset running included) says so.
    Q_INVOKABLE void toggleList(const QVariant& item);
    Q_INVOKABLE void play(const QVariant& item);

private:
    Parts parts_;
    std::function<void(const MediaItemPtr&)> play_;
};

}  // namespace oxlen
