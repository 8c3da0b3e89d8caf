#include "core/services/app/app_state.h"

namespace oxlen {

AppState::AppState(std::function<void()> beforeListeners, QObject* parent)
    : ChangeNotifier(parent), beforeListeners_(std::move(beforeListeners)) {}

AppState::~AppState() = default;

void AppState::notify() {
    if (closed_) return;
    ++changeCount_;
    if (beforeListeners_) beforeListeners_();
    Q_EMIT changed();
}

}  // namespace oxlen
