#pragma once

#include "core/platform/messenger.h"

#include <QWidget>

#include <memory>

namespace oxlen {

class AppController;
class AutoRefreshScheduler;
class CrashReporting;

// The root view of the application: the dark frame the screens will fill. It holds the one
// controller of the run and starts it once its first frame has been drawn.
class AppRootView : public QWidget {
    Q_OBJECT
public:
    explicit AppRootView(Messenger* messenger, QWidget* parent = nullptr);
    ~AppRootView() override;

    AppController& controller() { return *controller_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Messenger* messenger_;
    std::unique_ptr<CrashReporting> crashReporting_;
    std::unique_ptr<AutoRefreshScheduler> scheduler_;
    std::unique_ptr<AppController> controller_;
    bool firstFrameDrawn_ = false;
};

}  // namespace oxlen
