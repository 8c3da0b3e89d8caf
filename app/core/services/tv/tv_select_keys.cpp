/*
 * Turns key events into select and long-press actions. Without a long-press action, select fires
 * on the press; with one, it waits for the release, since only then is it known that the key was
 * not held. The two flags carry that state between calls.
 */
#include "core/services/tv/tv_select_keys.h"

#include <Qt>

namespace oxlen {

TvKeyPhase tvKeyPhase(bool press, bool autoRepeat) {
    if (press) return autoRepeat ? TvKeyPhase::repeat : TvKeyPhase::down;
    // Some platforms send releases while a key is held; taking them as real would end the hold
    // early.
    return autoRepeat ? TvKeyPhase::none : TvKeyPhase::up;
}

bool isTvSelectLogicalKey(int qtKey) {
    return qtKey == Qt::Key_Select || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}

bool isTvSelectKey(int qtKey, TvKeyPhase phase) {
    return phase == TvKeyPhase::down && isTvSelectLogicalKey(qtKey);
}

TvSelectKeys::Result TvSelectKeys::feed(int qtKey, TvKeyPhase phase, bool hasSelect, bool hasLongPress) {
    if (!hasLongPress) {
        if (!hasSelect || !isTvSelectKey(qtKey, phase)) return {};
        return {true, Action::select};
    }
    if (qtKey == Qt::Key_Menu) return {true, phase == TvKeyPhase::down ? Action::longPress : Action::none};
    if (!isTvSelectLogicalKey(qtKey)) return {};
    switch (phase) {
        case TvKeyPhase::down:
            selectDown_ = true;
            longFired_ = false;
            return {true, Action::none};
        case TvKeyPhase::repeat:
            if (!selectDown_) return {};
            // Further repeats are consumed, so one hold gives one long press.
            if (longFired_) return {true, Action::none};
            longFired_ = true;
            return {true, Action::longPress};
        case TvKeyPhase::up: {
            // The press went elsewhere, for instance before focus arrived, so its release must not
            // select here.
            if (!selectDown_) return {};
            const bool shortPress = !longFired_;
            selectDown_ = false;
            longFired_ = false;
            return {true, shortPress && hasSelect ? Action::select : Action::none};
        }
        case TvKeyPhase::none: break;
    }
    return {true, Action::none};
}

// Forgets a held key, so its later release does nothing.
void TvSelectKeys::focusLost() {
    selectDown_ = false;
    longFired_ = false;
}

}  // namespace oxlen
