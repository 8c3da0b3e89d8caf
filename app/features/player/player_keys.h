#pragma once

// The player's two key maps: one key event in, one command (or none) out. They read only the event
// and the facts the caller passes; the player's key handling carries the commands out. F11 is not
// here: the newest desktop player session answers it wherever the focus is.

#include <optional>

class QKeyEvent;

namespace oxlen {

enum class DesktopKeyCommand { volumeUp, volumeDown, toggleMute, toggleFullScreen, escape, toggleShortcuts, catchup };

enum class PlayerRemoteCommand {
    revealControls,
    togglePlayback,
    play,
    pause,
    seekBack,
    seekForward,
    previousChannel,
    nextChannel
};

// Window, volume and panel keys: key downs and (for the volume) repeats without Ctrl, Alt or Meta.
std::optional<DesktopKeyCommand> desktopKeyCommandFor(const QKeyEvent& event);

// Playback, seeking and channel keys. `overlayShowing`: the controls, the failure card or the
// next-episode countdown are on screen. With `desktop`, the desktop map first, then the remote map
// with the overlay taken as showing (so only its media and channel keys apply).
std::optional<PlayerRemoteCommand> playerRemoteCommandFor(const QKeyEvent& event, bool overlayShowing, bool live,
                                                          bool seekable, bool desktop = false);

// The arrows and the activate keys (Select, Enter, the keypad's Enter).
bool isRemoteNavigationKey(const QKeyEvent& event);

}  // namespace oxlen
