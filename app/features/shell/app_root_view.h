#pragma once

#include "core/platform/messenger.h"

#include <QWidget>

namespace oxlen {

// The root view of the application: the dark frame the screens will fill.
class AppRootView : public QWidget {
    Q_OBJECT
public:
    explicit AppRootView(Messenger* messenger, QWidget* parent = nullptr);

private:
    Messenger* messenger_;
};

}  // namespace oxlen
