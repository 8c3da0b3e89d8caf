/*
 * Moves the parts into the members and ends the guide service with this object: dispose() runs in
 * the destructor's body, while the state and the sidebar still exist.
 */
#include "features/shell/desktop_shell_models.h"

#include "core/services/guide/tv_guide_service.h"

namespace oxlen {

DesktopShellModels::DesktopShellModels(DesktopShellState::Parts shell, DesktopSidebarViewModel::Parts sidebar,
                                       std::unique_ptr<TvGuideService> guide, QObject* parent)
    : QObject(parent), shell_(std::move(shell)), sidebar_(std::move(sidebar)), guide_(std::move(guide)) {}

DesktopShellModels::~DesktopShellModels() {
    if (guide_) guide_->dispose();
}

// Defined here because the conversion to QObject* needs the complete TvGuideService.
QObject* DesktopShellModels::guide() const {
    return guide_.get();
}

}  // namespace oxlen

#include "moc_desktop_shell_models.cpp"
