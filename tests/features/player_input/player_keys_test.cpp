// The player's two key maps over real key events: key downs, repeats and releases, the modifiers
// that count (Ctrl, Alt, Meta) and those that do not (Shift, the keypad), and the facts passed in.
#include "features/player/player_keys.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <optional>

namespace oxlen {
namespace {

// A held key has no event type of its own in Qt: a repeat is a key press with the auto-repeat flag
// set.
enum class Stroke { down, repeat, up };

// Builds the event a key map is asked about. The text is separate from the key because a keyboard
// layout can produce the same character from different keys; left out, it is empty. The event is
// built directly in the caller's variable, without a copy.
QKeyEvent keyEvent(int key, Qt::KeyboardModifiers modifiers, Stroke stroke, const QString& text = {}) {
    return QKeyEvent(stroke == Stroke::up ? QEvent::KeyRelease : QEvent::KeyPress, key, modifiers, text,
                     stroke == Stroke::repeat);
}

using D = DesktopKeyCommand;
using P = PlayerRemoteCommand;

// Pure mapping: an event goes in and a command or nothing comes out, so the rows depend neither on
// each other nor on their order.
TEST(PlayerKeys, DesktopMapTakesKeyDownsAndOnlyTheVolumeRepeats) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        Stroke stroke;
        // What the key typed. It decides only in the question mark rows; elsewhere it is filled in
        // to look like a real press.
        QString text;
        // Empty means that the map leaves the key alone, which lets another handler have it.
        std::optional<D> command;
    };
    // Rows come in pairs that differ in one fact. Up and Down give a command on each repeat, while
    // M and Escape held give none, or a held M would flip the mute back and forth. Ctrl, Alt and
    // Meta cancel a key; Shift and the keypad flag do not. For the shortcuts, a typed "?" is
    // enough whichever key made it (the comma row), and Shift+slash is enough without any text,
    // but a slash that typed "/" is neither.
    const Case cases[] = {
        {"Up", Qt::Key_Up, Qt::NoModifier, Stroke::down, {}, D::volumeUp},
        {"Up held raises per repeat", Qt::Key_Up, Qt::NoModifier, Stroke::repeat, {}, D::volumeUp},
        {"Down held", Qt::Key_Down, Qt::NoModifier, Stroke::repeat, {}, D::volumeDown},
        {"keypad Down (num lock off)", Qt::Key_Down, Qt::KeypadModifier, Stroke::down, {}, D::volumeDown},
        {"M", Qt::Key_M, Qt::NoModifier, Stroke::down, QStringLiteral("m"), D::toggleMute},
        {"M held toggles once", Qt::Key_M, Qt::NoModifier, Stroke::repeat, QStringLiteral("m"), std::nullopt},
        {"F", Qt::Key_F, Qt::NoModifier, Stroke::down, QStringLiteral("f"), D::toggleFullScreen},
        {"Shift+F counts", Qt::Key_F, Qt::ShiftModifier, Stroke::down, QStringLiteral("F"), D::toggleFullScreen},
        {"Meta+F", Qt::Key_F, Qt::MetaModifier, Stroke::down, QStringLiteral("f"), std::nullopt},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier, Stroke::down, {}, std::nullopt},
        {"Ctrl+M", Qt::Key_M, Qt::ControlModifier, Stroke::down, {}, std::nullopt},
        {"R", Qt::Key_R, Qt::NoModifier, Stroke::down, QStringLiteral("r"), D::catchup},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, Stroke::down, {}, D::escape},
        {"Escape held", Qt::Key_Escape, Qt::NoModifier, Stroke::repeat, {}, std::nullopt},
        {"the question mark key", Qt::Key_Question, Qt::ShiftModifier, Stroke::down, QStringLiteral("?"),
         D::toggleShortcuts},
        {"a layout whose ? is another key", Qt::Key_Comma, Qt::ShiftModifier, Stroke::down, QStringLiteral("?"),
         D::toggleShortcuts},
        {"Shift+slash", Qt::Key_Slash, Qt::ShiftModifier, Stroke::down, {}, D::toggleShortcuts},
        {"slash alone", Qt::Key_Slash, Qt::NoModifier, Stroke::down, QStringLiteral("/"), std::nullopt},
        {"F11 is the session's", Qt::Key_F11, Qt::NoModifier, Stroke::down, {}, std::nullopt},
        {"Space is the remote map's", Qt::Key_Space, Qt::NoModifier, Stroke::down, QStringLiteral(" "), std::nullopt},
        {"a release", Qt::Key_Up, Qt::NoModifier, Stroke::up, {}, std::nullopt},
        {"an X11 repeat's release", Qt::Key_M, Qt::NoModifier, Stroke::up, QStringLiteral("m"), std::nullopt},
    };
    for (const Case& c : cases) {
        // Puts the row's name into a failure message, as the assertion below is the same line for
        // each row.
        SCOPED_TRACE(c.what);
        const QKeyEvent event = keyEvent(c.key, c.modifiers, c.stroke, c.text);
        EXPECT_EQ(desktopKeyCommandFor(event), c.command);
    }
}

// The same function serves both kinds of device, with the last flag choosing. On the desktop its
// own rules come first, and the keys the volume and window map owns must come back empty here.
TEST(PlayerKeys, RemoteMapOnTheDesktopAndOffIt) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        Stroke stroke;
        // Whether the controls overlay shows. Off the desktop it holds back Enter, so that the key
        // can act on the focused control, but not the media keys. On the desktop Right still seeks
        // under it.
        bool overlay;
        // Channel commands need this: Page Up, Page Down and the channel keys give nothing on a
        // movie. The live rows all pass seekable as false.
        bool live;
        // Turns Left and Right into seeks. Without it they reveal the controls, while media rewind
        // gives nothing.
        bool seekable;
        // Picks the desktop rules. A repeat shows the difference: Left held on a stream that
        // cannot seek reveals the controls on each repeat here, but off the desktop only the first
        // press does.
        bool desktop;
        std::optional<P> command;
    };
    // Mind the directions, which are easy to swap: Page Up goes to the previous channel, but
    // channel up and the remote's Up go to the next. Seeks are the commands meant to repeat on
    // both kinds of device; a held Space or channel key acts once, or holding it would toggle or
    // zap on and on. Modifiers follow the other map: Ctrl+Left is dropped, keypad Left still
    // seeks. The media keys tell play, pause and toggle apart, so play never pauses.
    const Case cases[] = {
        // The desktop map.
        {"Space", Qt::Key_Space, Qt::NoModifier, Stroke::down, false, false, true, true, P::togglePlayback},
        {"Space held", Qt::Key_Space, Qt::NoModifier, Stroke::repeat, false, false, true, true, std::nullopt},
        {"Right seeks", Qt::Key_Right, Qt::NoModifier, Stroke::down, false, false, true, true, P::seekForward},
        {"Right held seeks", Qt::Key_Right, Qt::NoModifier, Stroke::repeat, true, false, true, true, P::seekForward},
        {"keypad Left", Qt::Key_Left, Qt::KeypadModifier, Stroke::down, false, false, true, true, P::seekBack},
        {"Left, live without catch-up", Qt::Key_Left, Qt::NoModifier, Stroke::down, false, true, false, true,
         P::revealControls},
        {"its repeat too", Qt::Key_Left, Qt::NoModifier, Stroke::repeat, false, true, false, true, P::revealControls},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, Stroke::down, false, false, true, true, std::nullopt},
        {"Page Up, live", Qt::Key_PageUp, Qt::NoModifier, Stroke::down, false, true, false, true, P::previousChannel},
        {"Page Down, live", Qt::Key_PageDown, Qt::NoModifier, Stroke::down, false, true, false, true, P::nextChannel},
        {"Page Up on a movie, also through the fallback", Qt::Key_PageUp, Qt::NoModifier, Stroke::down, false, false,
         true, true, std::nullopt},
        {"Enter never reveals on the desktop", Qt::Key_Return, Qt::NoModifier, Stroke::down, false, false, true, true,
         std::nullopt},
        {"keypad Enter neither", Qt::Key_Enter, Qt::KeypadModifier, Stroke::down, false, false, true, true,
         std::nullopt},
        {"Up is the volume's, not a channel", Qt::Key_Up, Qt::NoModifier, Stroke::down, false, true, false, true,
         std::nullopt},
        {"media fast forward held", Qt::Key_AudioForward, Qt::NoModifier, Stroke::repeat, false, false, true, true,
         P::seekForward},
        {"media rewind, not seekable", Qt::Key_AudioRewind, Qt::NoModifier, Stroke::down, false, true, false, true,
         std::nullopt},
        {"channel up", Qt::Key_ChannelUp, Qt::NoModifier, Stroke::down, false, true, false, true, P::nextChannel},
        {"channel up held gives one", Qt::Key_ChannelUp, Qt::NoModifier, Stroke::repeat, false, true, false, true,
         std::nullopt},
        {"channel down on a movie", Qt::Key_ChannelDown, Qt::NoModifier, Stroke::down, false, false, true, true,
         std::nullopt},
        {"media play/pause", Qt::Key_MediaTogglePlayPause, Qt::NoModifier, Stroke::down, false, false, true, true,
         P::togglePlayback},
        {"media play", Qt::Key_MediaPlay, Qt::NoModifier, Stroke::down, true, false, true, true, P::play},
        {"media pause", Qt::Key_MediaPause, Qt::NoModifier, Stroke::down, false, false, true, true, P::pause},
        {"a release", Qt::Key_Space, Qt::NoModifier, Stroke::up, false, false, true, true, std::nullopt},
        // The remote map alone.
        {"remote: Enter reveals", Qt::Key_Return, Qt::NoModifier, Stroke::down, false, false, true, false,
         P::revealControls},
        {"remote: Select held", Qt::Key_Select, Qt::NoModifier, Stroke::repeat, false, false, true, false,
         std::nullopt},
        {"remote: any key while the overlay shows", Qt::Key_Return, Qt::NoModifier, Stroke::down, true, false, true,
         false, std::nullopt},
        {"remote: media keys while the overlay shows", Qt::Key_MediaPause, Qt::NoModifier, Stroke::down, true, false,
         true, false, P::pause},
        {"remote: Left not seekable", Qt::Key_Left, Qt::NoModifier, Stroke::down, false, true, false, false,
         P::revealControls},
        {"remote: its repeat", Qt::Key_Left, Qt::NoModifier, Stroke::repeat, false, true, false, false, std::nullopt},
        {"remote: Right held seekable", Qt::Key_Right, Qt::NoModifier, Stroke::repeat, false, false, true, false,
         P::seekForward},
        {"remote: Up on a live channel", Qt::Key_Up, Qt::NoModifier, Stroke::down, false, true, false, false,
         P::nextChannel},
        {"remote: Down on a movie", Qt::Key_Down, Qt::NoModifier, Stroke::down, false, false, true, false,
         P::revealControls},
        {"remote: Down held", Qt::Key_Down, Qt::NoModifier, Stroke::repeat, false, true, false, false, std::nullopt},
        {"remote: a release", Qt::Key_MediaPlay, Qt::NoModifier, Stroke::up, false, false, true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No text is passed: the expected commands here follow from the key, the modifiers and the
        // stroke alone.
        const QKeyEvent event = keyEvent(c.key, c.modifiers, c.stroke);
        // Four flags of the same type in a row: overlay, live, seekable, desktop. Swapping two
        // still compiles, and only the rows where they differ would notice.
        EXPECT_EQ(playerRemoteCommandFor(event, c.overlay, c.live, c.seekable, c.desktop), c.command);
    }
}

// Return, keypad Enter and Select are three separate key codes and all count as the activate key,
// so each is listed.
TEST(PlayerKeys, NavigationKeysAreTheArrowsAndTheActivateKeys) {
    for (int key :
         {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select})
        EXPECT_TRUE(isRemoteNavigationKey(keyEvent(key, Qt::NoModifier, Stroke::down))) << key;
    // Having a command does not make a key a navigation key: Space toggles playback and Escape and
    // M have desktop commands, yet they are refused here, as is Tab.
    for (int key : {Qt::Key_Space, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_M})
        EXPECT_FALSE(isRemoteNavigationKey(keyEvent(key, Qt::NoModifier, Stroke::down))) << key;
}

}  // namespace
}  // namespace oxlen
