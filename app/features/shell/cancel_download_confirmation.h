#pragma once

// The question asked before a running download is cancelled: a dialog titled "Cancel download"
// whose "Keep downloading" answers no and whose "Cancel download" (in the error colour) answers
// yes; closing it any other way (Escape, a click outside) answers no, and so does a second
// question asked while one is open (the newer one shows). UI thread only.

#include "ui/design/theme.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace oxlen {

class CancelDownloadConfirmation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root item")
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    // The theme the dialog takes; none: the application's.
    Q_PROPERTY(oxlen::Theme* theme READ theme NOTIFY openChanged)
public:
    explicit CancelDownloadConfirmation(QObject* parent = nullptr);
    // An open question is answered no.
    ~CancelDownloadConfirmation() override;

    bool open() const { return bool(pending_); }
    Theme* theme() const { return theme_; }

    // Shows the dialog; true only when the user confirmed.
    QFuture<bool> ask(Theme* theme = nullptr);

    Q_INVOKABLE void keepDownloading();
    Q_INVOKABLE void cancelDownload();
    // The dialog closed without either button.
    Q_INVOKABLE void dismissed();

Q_SIGNALS:
    void openChanged();

private:
    void answer(bool confirmed);

    std::unique_ptr<QPromise<bool>> pending_;
    QPointer<Theme> theme_;
};

// Asks `dialog`'s question (the download actions and the running download's row call this).
QFuture<bool> confirmCancelDownload(CancelDownloadConfirmation& dialog, Theme* theme = nullptr);

}  // namespace oxlen
