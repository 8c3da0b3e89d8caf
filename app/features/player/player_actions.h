#pragma once

// The player's small actions over the video: My list (the list picker when the user keeps saved
// lists, else the toggle), the download of the item played (start, resume, cancel after the
// question in the player's theme, or say why it waits) and the subtitle size, saved as the user's
// setting so that every later player starts with it. One per player session, made by it.

#include "core/models/media.h"
#include "features/desktop/detail/download_button_model.h"
#include "features/lists/list_flows.h"
#include "ui/design/theme.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>

#include <memory>

namespace oxlen {

class AppState;
class AppTexts;
class CancelDownloadConfirmation;
class DesktopDialogs;
class DownloadsFacade;
class LibraryFacade;
class PlayerSession;
class SettingsController;
class Timers;
class ToastCenter;

// What the actions take from the window; without the downloads (or their dialogs) the player
// offers no download, without the lists My list toggles directly.
struct PlayerActionServices {
    const AppState* state = nullptr;
    DownloadsFacade* downloads = nullptr;
    DesktopDialogs* dialogs = nullptr;
    // The window's question before a running download is cancelled; none: the dialogs ask.
    CancelDownloadConfirmation* cancelDownload = nullptr;
    // The player's own picker (the pages under the player keep theirs).
    ListFlows* lists = nullptr;
};

class PlayerActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player's session")
    Q_PROPERTY(oxlen::ListFlows* lists READ lists CONSTANT)
    Q_PROPERTY(bool inMyList READ inMyList NOTIFY changed)
    Q_PROPERTY(QString myListText READ myListText NOTIFY changed)
    // None when the item played cannot be downloaded here.
    Q_PROPERTY(oxlen::DownloadButtonModel* download READ download NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText CONSTANT)
    Q_PROPERTY(double subtitleFontSize READ subtitleFontSize NOTIFY changed)
public:
    struct Parts {
        PlayerActionServices services;
        const LibraryFacade& library;
        SettingsController& settings;
        const AppTexts& texts;
        Timers& timers;
        ToastCenter* toasts = nullptr;
    };

    PlayerActions(PlayerSession& session, Parts parts, QObject* parent = nullptr);
    ~PlayerActions() override;

    ListFlows* lists() const { return parts_.services.lists; }
    bool inMyList() const;
    QString myListText() const;
    DownloadButtonModel* download() const { return download_.get(); }
    QString downloadText() const;
    double subtitleFontSize() const;

    Q_INVOKABLE void toggleMyList();
    // The download button: `theme` is the cancel question's (the player's).
    Q_INVOKABLE void activateDownload(oxlen::Theme* theme);
    QFuture<void> activateDownloadNow(Theme* theme);
    // The size chosen in the player: saved as the setting; a refused save shows the error toast.
    Q_INVOKABLE void persistSubtitleFontSize(double size);
    QFuture<void> persistSubtitleFontSizeNow(double size);

Q_SIGNALS:
    void changed();

private:
    // The download button follows the item played (an in-place switch changes it).
    void followItem();

    PlayerSession& session_;
    Parts parts_;
    MediaItemPtr item_;
    std::unique_ptr<DownloadButtonModel> download_;
};

}  // namespace oxlen
