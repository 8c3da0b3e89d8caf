#pragma once

// The platform's dialog for one playlist file: the desktop portal's file chooser over the session
// bus, placed over the window of `root`. No portal, an error or a dismissed dialog choose nothing.

#include "features/onboarding/source_form_services.h"

#include <QQuickItem>

namespace oxlen {

// `root` must outlive the picker.
PlaylistFilePicker playlistFileDialog(QQuickItem* root);

}  // namespace oxlen
