/*
 * Folds the key machine's answer into one value; consumption is tested first, so a consumed event
 * that triggers nothing gives None, not Ignored.
 */
#include "features/tv/tv_select_key_machine.h"

namespace oxlen {

int TvSelectKeyMachine::feed(int key, bool press, bool autoRepeat, bool hasSelect, bool hasLongPress) {
    const auto result = keys_.feed(key, tvKeyPhase(press, autoRepeat), hasSelect, hasLongPress);
    if (!result.consumed) return Ignored;
    switch (result.action) {
        case TvSelectKeys::Action::select: return Select;
        case TvSelectKeys::Action::longPress: return LongPress;
        case TvSelectKeys::Action::none: break;
    }
    return None;
}

}  // namespace oxlen

#include "moc_tv_select_key_machine.cpp"
