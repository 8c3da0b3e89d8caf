#pragma once

// The select keys of controls driven by a remote, a game pad or the keyboard, and the press
// machine of a control with a primary and a secondary (long press) action.

namespace oxlen {

// What a key event is. X11 sends a held key as release-press pairs marked auto-repeat: such a
// release is no key-up (`none`), its press a repeat.
enum class TvKeyPhase { down, repeat, up, none };

TvKeyPhase tvKeyPhase(bool press, bool autoRepeat);

// Select, Enter and Numpad Enter (Qt has no key for Game Button A).
bool isTvSelectLogicalKey(int qtKey);
// A key-down of a select key; repeats and key-ups are not.
bool isTvSelectKey(int qtKey, TvKeyPhase phase);

class TvSelectKeys {
public:
    enum class Action { none, select, longPress };
    struct Result {
        bool consumed = false;
        Action action = Action::none;
        bool operator==(const Result&) const = default;
    };

    // With a secondary action a select key acts on key-up (short press) or on its first repeat
    // (long press); the context-menu key runs the secondary action on key-down.
    Result feed(int qtKey, TvKeyPhase phase, bool hasSelect, bool hasLongPress);
    // A press in progress is dropped: its key-up does nothing.
    void focusLost();

private:
    bool selectDown_ = false;
    bool longFired_ = false;
};

}  // namespace oxlen
