/*
 * Looks up a command for one key event and keeps nothing between events, so a held key is
 * recognised only by the event's own auto-repeat flag. The two public lookups drop key releases
 * before anything else, and the helper maps below them rely on that: to them a stroke is either a
 * first press or a repeat. Seeking and volume answer repeats, while toggles and channel steps
 * answer the first press alone, so holding a key does not flip playback or run through channels.
 */
#include "features/player/player_keys.h"

#include <QKeyEvent>

namespace oxlen {

namespace {

enum class Stroke { down, repeat, up };

// The release test comes first because a held key can also send releases flagged as auto-repeat;
// those must count as up, not as repeat.
Stroke strokeOf(const QKeyEvent& event) {
    if (event.type() == QEvent::KeyRelease) return Stroke::up;
    return event.isAutoRepeat() ? Stroke::repeat : Stroke::down;
}

// Shift and the keypad flag are no modifiers here.
bool modifierPressed(const QKeyEvent& event) {
    return (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

bool isActivateKey(int key) {
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isArrow(int key) {
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// An empty result is not final here: the caller then tries the remote map. Page Up gives the
// previous channel, whereas ChannelUp in the remote map gives the next one, so the two maps cannot
// share their channel cases.
std::optional<PlayerRemoteCommand> desktopCommandFor(const QKeyEvent& event, bool live, bool seekable) {
    if (modifierPressed(event)) return std::nullopt;
    const bool repeat = strokeOf(event) == Stroke::repeat;
    switch (event.key()) {
        case Qt::Key_Left: return seekable ? PlayerRemoteCommand::seekBack : PlayerRemoteCommand::revealControls;
        case Qt::Key_Right: return seekable ? PlayerRemoteCommand::seekForward : PlayerRemoteCommand::revealControls;
        case Qt::Key_Space:
            if (repeat) return std::nullopt;
            return PlayerRemoteCommand::togglePlayback;
        case Qt::Key_PageUp:
            if (repeat || !live) return std::nullopt;
            return PlayerRemoteCommand::previousChannel;
        case Qt::Key_PageDown:
            if (repeat || !live) return std::nullopt;
            return PlayerRemoteCommand::nextChannel;
        default: return std::nullopt;
    }
}

// Modifiers are not looked at in this map, so a media key pressed with Ctrl still gives its
// command even though the desktop map turned the event down.
std::optional<PlayerRemoteCommand> remoteCommandFor(const QKeyEvent& event, bool overlayShowing, bool live,
                                                    bool seekable) {
    const int key = event.key();
    const bool repeat = strokeOf(event) == Stroke::repeat;
    auto when = [](bool condition, PlayerRemoteCommand command) {
        return condition ? std::optional<PlayerRemoteCommand>(command) : std::nullopt;
    };
    switch (key) {
        case Qt::Key_AudioForward: return when(seekable, PlayerRemoteCommand::seekForward);
        case Qt::Key_AudioRewind: return when(seekable, PlayerRemoteCommand::seekBack);
        case Qt::Key_ChannelUp: return when(!repeat && live, PlayerRemoteCommand::nextChannel);
        case Qt::Key_ChannelDown: return when(!repeat && live, PlayerRemoteCommand::previousChannel);
        case Qt::Key_MediaTogglePlayPause: return when(!repeat, PlayerRemoteCommand::togglePlayback);
        case Qt::Key_MediaPlay: return when(!repeat, PlayerRemoteCommand::play);
        case Qt::Key_MediaPause: return when(!repeat, PlayerRemoteCommand::pause);
        default: break;
    }
    // Past this point the arrows and activate keys belong to whatever is on screen. On a live
    // channel, Up gives nextChannel while nothing shows and no command once the controls do; the
    // media keys above work in both cases.
    if (overlayShowing) return std::nullopt;
    if (isActivateKey(key)) return when(!repeat, PlayerRemoteCommand::revealControls);
    switch (key) {
        // A held Left keeps seeking back, but where seeking is impossible only its first press
        // reveals the controls.
        case Qt::Key_Left:
            if (seekable) return PlayerRemoteCommand::seekBack;
            return when(!repeat, PlayerRemoteCommand::revealControls);
        case Qt::Key_Right:
            if (seekable) return PlayerRemoteCommand::seekForward;
            return when(!repeat, PlayerRemoteCommand::revealControls);
        case Qt::Key_Up:
            if (repeat) return std::nullopt;
            return live ? PlayerRemoteCommand::nextChannel : PlayerRemoteCommand::revealControls;
        case Qt::Key_Down:
            if (repeat) return std::nullopt;
            return live ? PlayerRemoteCommand::previousChannel : PlayerRemoteCommand::revealControls;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<DesktopKeyCommand> desktopKeyCommandFor(const QKeyEvent& event) {
    const Stroke stroke = strokeOf(event);
    if (stroke == Stroke::up || modifierPressed(event)) return std::nullopt;
    const bool repeat = stroke == Stroke::repeat;
    const int key = event.key();
    // Volume is matched before repeats are turned away, which lets a held Up or Down keep changing
    // it.
    if (key == Qt::Key_Up) return DesktopKeyCommand::volumeUp;
    if (key == Qt::Key_Down) return DesktopKeyCommand::volumeDown;
    if (repeat) return std::nullopt;
    switch (key) {
        case Qt::Key_M: return DesktopKeyCommand::toggleMute;
        case Qt::Key_F: return DesktopKeyCommand::toggleFullScreen;
        case Qt::Key_R: return DesktopKeyCommand::catchup;
        case Qt::Key_Escape: return DesktopKeyCommand::escape;
        default: break;
    }
    // The typed text is tried first because keyboard layouts put the question mark on different
    // keys. The next test catches Shift with Slash when neither text nor key code says so; it can
    // be reached only because Shift does not count as a modifier above.
    if (event.text() == QLatin1String("?") || key == Qt::Key_Question) return DesktopKeyCommand::toggleShortcuts;
    if (key == Qt::Key_Slash && (event.modifiers() & Qt::ShiftModifier)) return DesktopKeyCommand::toggleShortcuts;
    return std::nullopt;
}

std::optional<PlayerRemoteCommand> playerRemoteCommandFor(const QKeyEvent& event, bool overlayShowing, bool live,
                                                          bool seekable, bool desktop) {
    if (strokeOf(event) == Stroke::up) return std::nullopt;
    if (desktop) {
        if (auto command = desktopCommandFor(event, live, seekable)) return command;
        return remoteCommandFor(event, true, live, seekable);
    }
    return remoteCommandFor(event, overlayShowing, live, seekable);
}

bool isRemoteNavigationKey(const QKeyEvent& event) {
    return isArrow(event.key()) || isActivateKey(event.key());
}

}  // namespace oxlen
