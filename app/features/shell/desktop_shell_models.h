#pragma once

// What one desktop shell on screen is made with: its state, its sidebar and the guide service it
// owns (none when a guide is provided above it). Made by the root for each shell it shows and gone
// with that shell, so a shell shown again starts on Home with only Home built. UI thread only.

#include "features/desktop/desktop_shell_state.h"
#include "features/desktop/desktop_sidebar_view_model.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <memory>

namespace oxlen {

class TvGuideService;

class DesktopShellModels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application's root")
    Q_PROPERTY(oxlen::DesktopShellState* shell READ shell CONSTANT)
    Q_PROPERTY(oxlen::DesktopSidebarViewModel* sidebar READ sidebar CONSTANT)
    // The shell's own guide service (a TvGuideService), or null.
    Q_PROPERTY(QObject* guide READ guide CONSTANT)
public:
    // Everything in the parts must outlive this; `guide` (may be null) is owned and disposed.
    DesktopShellModels(DesktopShellState::Parts shell, DesktopSidebarViewModel::Parts sidebar,
                       std::unique_ptr<TvGuideService> guide, QObject* parent = nullptr);
    ~DesktopShellModels() override;

    DesktopShellState* shell() { return &shell_; }
    DesktopSidebarViewModel* sidebar() { return &sidebar_; }
    QObject* guide() const;
    TvGuideService* guideService() const { return guide_.get(); }

private:
    DesktopShellState shell_;
    DesktopSidebarViewModel sidebar_;
    std::unique_ptr<TvGuideService> guide_;
};

}  // namespace oxlen
