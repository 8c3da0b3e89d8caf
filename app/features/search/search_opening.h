#pragma once

// The shell's search action around the palette: one palette at a time, also while its choice is
// still being handled; a chosen channel plays, a movie or a series opens as the shell's detail
// page, an episode goes to the catalog's opener. A failure of playing or opening the choice is
// caught once the palette counts as closed and told with the generic error toast.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace oxlen {

class AppTexts;
class CatalogOpeners;
class DesktopShellState;
class PlayerPages;
class ToastCenter;

class SearchOpening : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    struct Parts {
        PlayerPages& player;
        CatalogOpeners& openers;
        ToastCenter& toasts;
        const AppTexts& texts;
    };

    explicit SearchOpening(Parts parts, QObject* parent = nullptr);

    bool isOpen() const { return open_; }

    // A palette may open: false while one is open or its choice is handled.
    Q_INVOKABLE bool begin();
    // The palette closed with `chosen` (a MediaItemPtr, or empty) over `shell` (null once the
    // shell is gone). Completes when the choice was handled; never fails.
    QFuture<void> finish(const QVariant& chosen, DesktopShellState* shell);

Q_SIGNALS:
    void openChanged();

private:
    void setOpen(bool open);

    Parts parts_;
    bool open_ = false;
};

}  // namespace oxlen
