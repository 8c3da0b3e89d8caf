#pragma once

// The live tab as the shell shows it: its screen model with the list flows, the item menu, the
// shell's guide and the player that opens a channel. Made for each live tab view and gone with it.
// UI thread only.

#include "features/catalog/catalog_retry.h"
#include "features/desktop/live/live_tv_links.h"
#include "features/desktop/live/live_tv_screen_model.h"
#include "features/lists/desktop_item_menu_actions.h"
#include "features/lists/list_flows.h"
#include "features/tv/tv_preview_session.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

namespace oxlen {

class AppController;
class Clock;
class DesktopDialogs;
class PlayerPages;
class Timers;
class TvGuideService;

class LiveTab : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's root")
    Q_PROPERTY(oxlen::LiveTvScreenModel* screen READ screen CONSTANT)
    Q_PROPERTY(oxlen::CatalogRetry* catalogRetry READ catalogRetry CONSTANT)
public:
    struct Parts {
        AppController& controller;
        const AppTexts& texts;
        DesktopDialogs& dialogs;
        ToastCenter& toasts;
        const Clock& clock;
        Timers& timers;
        PlayerPages& player;
        TvGuideService* guide = nullptr;  // none: no guide on the tab
        // The preview's sessions; none: engine sessions on libmpv.
        TvPreviewSessionFactory previewSessions = {};
    };

    // Everything in `parts` must outlive this.
    explicit LiveTab(Parts parts, QObject* parent = nullptr);
    ~LiveTab() override;

    LiveTvScreenModel* screen() { return &screen_; }
    CatalogRetry* catalogRetry() { return &catalogRetry_; }

private:
    // A channel opens on the window's player page; the launch is dropped once this tab is gone.
    class Launcher final : public LivePlayerLauncher {
    public:
        Launcher(PlayerPages& player, QObject* caller) : player_(player), caller_(caller) {}
        QFuture<void> play(const LivePlayRequest& request) override;

    private:
        PlayerPages& player_;
        QPointer<QObject> caller_;
    };

    ListFlows flows_;
    DesktopItemMenuActions menu_;
    Launcher launcher_;
    LiveTvScreenModel screen_;
    CatalogRetry catalogRetry_;
};

}  // namespace oxlen
