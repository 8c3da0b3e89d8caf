/*
 * Holds the look of each control kind as a plain value that can be copied, compared and read from
 * QML. Every size and opacity has a default, whereas a colour without an initializer starts as an
 * invalid QColor and has to be filled in by whoever builds the style. The properties are bound
 * straight to the members and have no change signal, so a new look is announced by the object that
 * carries the style, not by the style itself. A new field needs both a member and a property line;
 * the defaulted comparison picks it up without further work.
 */
#pragma once

// The styles of the project's controls, one value per control kind, as a theme carries them.
// Sizes are logical pixels; a minimum width and height is the smallest box the control takes.

#include "ui/design/text_style.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace oxlen {

// Filled, outlined, text and icon buttons. The overlay is the foreground at the given opacity
// while hovered, focused or pressed.
class ButtonStyle {
    // Gives a class that is not a QObject its properties for QML; the value stays copyable, which
    // a QObject is not.
    Q_GADGET
    QML_VALUE_TYPE(buttonStyle)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QColor disabledBackground MEMBER disabledBackground)
    Q_PROPERTY(QColor disabledForeground MEMBER disabledForeground)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QColor disabledBorder MEMBER disabledBorder)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(double minWidth MEMBER minWidth)
    Q_PROPERTY(double minHeight MEMBER minHeight)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
    Q_PROPERTY(double iconSize MEMBER iconSize)
    Q_PROPERTY(double hoverOpacity MEMBER hoverOpacity)
    Q_PROPERTY(double focusOpacity MEMBER focusOpacity)
    Q_PROPERTY(double pressedOpacity MEMBER pressedOpacity)
    Q_PROPERTY(oxlen::TextStyle text MEMBER text)
public:
    // Transparent is a valid colour with alpha 0, so a kind without a fill, such as a text button,
    // can leave this alone. The foreground below has no such default.
    QColor background = Qt::transparent;
    QColor foreground;
    QColor disabledBackground = Qt::transparent;
    QColor disabledForeground;
    QColor border = Qt::transparent;
    QColor disabledBorder = Qt::transparent;
    // No border by default; an outlined kind has to set both a width and a colour.
    double borderWidth = 0;
    double minWidth = 48;
    double minHeight = 48;
    // Less than half the minimum height of 48, so a button of the smallest size keeps straight
    // sides between its corners.
    double radius = 16;
    double horizontalPadding = 24;
    double iconSize = 20;
    // Opacities are fractions of 1: 0.08 lays the foreground over the button at 8 percent.
    double hoverOpacity = 0.08;
    double focusOpacity = 0.10;
    double pressedOpacity = 0.10;
    TextStyle text;
    // Compares member by member, the text style included, and doubles exactly. A member type
    // without its own == would make this operator deleted.
    bool operator==(const ButtonStyle&) const = default;
};

// Text field colours by state: there are separate borders for the normal, focused, disabled, error
// and focused error cases. None of these colours has a default, so a state left out stays an
// invalid colour.
class TextFieldStyle {
    Q_GADGET
    QML_VALUE_TYPE(textFieldStyle)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(QColor focusedBorder MEMBER focusedBorder)
    Q_PROPERTY(double focusedBorderWidth MEMBER focusedBorderWidth)
    Q_PROPERTY(QColor disabledBorder MEMBER disabledBorder)
    Q_PROPERTY(QColor errorBorder MEMBER errorBorder)
    Q_PROPERTY(QColor focusedErrorBorder MEMBER focusedErrorBorder)
    Q_PROPERTY(oxlen::TextStyle text MEMBER text)
    Q_PROPERTY(oxlen::TextStyle label MEMBER label)
    Q_PROPERTY(QColor floatingLabel MEMBER floatingLabel)
    Q_PROPERTY(oxlen::TextStyle hint MEMBER hint)
    Q_PROPERTY(oxlen::TextStyle errorText MEMBER errorText)
    Q_PROPERTY(QColor icon MEMBER icon)
    Q_PROPERTY(QColor cursor MEMBER cursor)
    Q_PROPERTY(QColor selection MEMBER selection)
    Q_PROPERTY(double minHeight MEMBER minHeight)
public:
    QColor fill;
    double radius = 16;
    QColor border;
    double borderWidth = 1;
    QColor focusedBorder;
    // One pixel more than the normal border, so the focused state differs in weight as well as in
    // colour. Layout that depends on the border has to allow for the wider one.
    double focusedBorderWidth = 2;
    QColor disabledBorder;
    QColor errorBorder;
    QColor focusedErrorBorder;
    TextStyle text, label;
    // Only a colour, unlike the label itself, which is a whole text style.
    QColor floatingLabel;
    TextStyle hint, errorText;
    QColor icon, cursor, selection;
    double minHeight = 56;
    bool operator==(const TextFieldStyle&) const = default;
};

// A card's fill, corners and outline. The outline is 1 pixel wide by default but its colour is not
// set, so a card without an outline needs a width of 0 or a transparent colour.
class CardStyle {
    Q_GADGET
    QML_VALUE_TYPE(cardStyle)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
public:
    QColor background;
    double radius = 16;
    QColor border;
    double borderWidth = 1;
    bool operator==(const CardStyle&) const = default;
};

// Selection has its own background and checkmark colour, while the label is one text style for
// both states.
class ChipStyle {
    Q_GADGET
    QML_VALUE_TYPE(chipStyle)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor selectedBackground MEMBER selectedBackground)
    Q_PROPERTY(QColor checkmark MEMBER checkmark)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double minHeight MEMBER minHeight)
    Q_PROPERTY(QColor disabledForeground MEMBER disabledForeground)
    Q_PROPERTY(oxlen::TextStyle label MEMBER label)
public:
    QColor background, selectedBackground, checkmark, border;
    double borderWidth = 1;
    // More than half the drawn height (32 / 2 = 16), so a shape that limits its corners to half
    // its height ends in full half circles.
    double radius = 20;
    double height = 32;     // the drawn chip
    // 16 more than the drawn height; with the chip centred that is 8 of reacting space above and 8
    // below.
    double minHeight = 48;  // the area that reacts
    QColor disabledForeground;
    TextStyle label;
    bool operator==(const ChipStyle&) const = default;
};

// A row of joined choices. Foreground, background and overlay come in pairs, plain and selected,
// while the disabled state has just a foreground.
class SegmentedStyle {
    Q_GADGET
    QML_VALUE_TYPE(segmentedStyle)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(double borderWidth MEMBER borderWidth)
    Q_PROPERTY(double minWidth MEMBER minWidth)
    Q_PROPERTY(double minHeight MEMBER minHeight)
    Q_PROPERTY(oxlen::TextStyle text MEMBER text)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QColor selectedForeground MEMBER selectedForeground)
    Q_PROPERTY(QColor disabledForeground MEMBER disabledForeground)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor selectedBackground MEMBER selectedBackground)
    Q_PROPERTY(QColor overlay MEMBER overlay)
    Q_PROPERTY(QColor selectedOverlay MEMBER selectedOverlay)
    Q_PROPERTY(double pressedOpacity MEMBER pressedOpacity)
    Q_PROPERTY(double focusOpacity MEMBER focusOpacity)
    Q_PROPERTY(double hoverOpacity MEMBER hoverOpacity)
public:
    double radius = 12;
    QColor border;
    double borderWidth = 1;
    double minWidth = 48;
    // Taller than the 48 used as the minimum width, so the smallest segment is upright rather than
    // square.
    double minHeight = 54;
    TextStyle text;
    QColor foreground, selectedForeground, disabledForeground;
    QColor background = Qt::transparent;
    QColor selectedBackground;
    // The overlay colours are given separately here, where a button reuses its foreground; the
    // three opacities below are kept apart from them.
    QColor overlay, selectedOverlay;
    double pressedOpacity = 0.10;
    double focusOpacity = 0.10;
    double hoverOpacity = 0.08;
    bool operator==(const SegmentedStyle&) const = default;
};

// List row colours, text styles and spacing. Hover is a finished colour rather than an opacity, so
// any transparency it needs must already be in its alpha.
class ListRowStyle {
    Q_GADGET
    QML_VALUE_TYPE(listRowStyle)
    Q_PROPERTY(QColor icon MEMBER icon)
    Q_PROPERTY(oxlen::TextStyle title MEMBER title)
    Q_PROPERTY(oxlen::TextStyle subtitle MEMBER subtitle)
    Q_PROPERTY(QColor selectedBackground MEMBER selectedBackground)
    Q_PROPERTY(QColor hover MEMBER hover)
    Q_PROPERTY(double minHeight MEMBER minHeight)
    Q_PROPERTY(double horizontalPadding MEMBER horizontalPadding)
public:
    QColor icon;
    TextStyle title, subtitle;
    QColor selectedBackground = Qt::transparent;  // selected rows are not tinted
    QColor hover;
    // A minimum, not a fixed height, so a row with a subtitle or large text may grow beyond it.
    double minHeight = 56;
    double horizontalPadding = 16;
    bool operator==(const ListRowStyle&) const = default;
};

// Bottom sheets and dialogs.
class SurfaceStyle {
    Q_GADGET
    QML_VALUE_TYPE(surfaceStyle)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(double radius MEMBER radius)
    Q_PROPERTY(QColor handle MEMBER handle)
    Q_PROPERTY(QColor barrier MEMBER barrier)
public:
    QColor background;
    double radius = 28;
    // Transparent by default, so a surface without a handle needs no setting for it.
    QColor handle = Qt::transparent;
    // Has no default, unlike the handle, so it must be given even where the handle is not.
    QColor barrier;
    bool operator==(const SurfaceStyle&) const = default;
};

// Colours of the moving part and of the track behind it, with one thickness for both.
class ProgressStyle {
    Q_GADGET
    QML_VALUE_TYPE(progressStyle)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QColor track MEMBER track)
    Q_PROPERTY(double thickness MEMBER thickness)
public:
    QColor color, track;
    double thickness = 4;
    bool operator==(const ProgressStyle&) const = default;
};

// Sizes are given as a height for the track but as radii for the thumb and the overlay, so the
// latter two count double when space is reserved.
class SliderStyle {
    Q_GADGET
    QML_VALUE_TYPE(sliderStyle)
    Q_PROPERTY(double trackHeight MEMBER trackHeight)
    Q_PROPERTY(QColor activeTrack MEMBER activeTrack)
    Q_PROPERTY(QColor inactiveTrack MEMBER inactiveTrack)
    Q_PROPERTY(QColor thumb MEMBER thumb)
    Q_PROPERTY(double thumbRadius MEMBER thumbRadius)
    Q_PROPERTY(QColor overlay MEMBER overlay)
    Q_PROPERTY(double overlayRadius MEMBER overlayRadius)
    Q_PROPERTY(QColor disabled MEMBER disabled)
    Q_PROPERTY(QColor disabledTrack MEMBER disabledTrack)
public:
    double trackHeight = 3;
    QColor activeTrack, inactiveTrack, thumb;
    // 12 pixels across, four times the height of the track.
    double thumbRadius = 6;
    QColor overlay;
    // 48 pixels across, which makes the overlay and not the thumb the tallest part of the slider.
    double overlayRadius = 24;
    QColor disabled, disabledTrack;
    bool operator==(const SliderStyle&) const = default;
};

// On and off are styled separately, and so are their disabled forms, because the two states differ
// in more than the thumb's position. The outline has colours for off and disabled but none for on.
class SwitchStyle {
    Q_GADGET
    QML_VALUE_TYPE(switchStyle)
    Q_PROPERTY(QColor onTrack MEMBER onTrack)
    Q_PROPERTY(QColor onThumb MEMBER onThumb)
    Q_PROPERTY(QColor offTrack MEMBER offTrack)
    Q_PROPERTY(QColor offThumb MEMBER offThumb)
    Q_PROPERTY(QColor offOutline MEMBER offOutline)
    Q_PROPERTY(QColor disabledOnTrack MEMBER disabledOnTrack)
    Q_PROPERTY(QColor disabledOnThumb MEMBER disabledOnThumb)
    Q_PROPERTY(QColor disabledOffTrack MEMBER disabledOffTrack)
    Q_PROPERTY(QColor disabledOffThumb MEMBER disabledOffThumb)
    Q_PROPERTY(QColor disabledOutline MEMBER disabledOutline)
    Q_PROPERTY(double trackWidth MEMBER trackWidth)
    Q_PROPERTY(double trackHeight MEMBER trackHeight)
    Q_PROPERTY(double outlineWidth MEMBER outlineWidth)
    Q_PROPERTY(double onThumbSize MEMBER onThumbSize)
    Q_PROPERTY(double offThumbSize MEMBER offThumbSize)
public:
    QColor onTrack, onThumb, offTrack, offThumb, offOutline;
    QColor disabledOnTrack, disabledOnThumb, disabledOffTrack, disabledOffThumb, disabledOutline;
    double trackWidth = 52;
    double trackHeight = 32;
    double outlineWidth = 2;
    // Centred in the 32 pixel track, this thumb leaves 4 above and below, and the smaller off
    // thumb leaves 8. A change of track height shifts both margins.
    double onThumbSize = 24;
    double offThumbSize = 16;
    bool operator==(const SwitchStyle&) const = default;
};

// Top bar colours, title style and measures. The height is fixed rather than a minimum, so a
// larger title style has to fit within 64.
class TopBarStyle {
    Q_GADGET
    QML_VALUE_TYPE(topBarStyle)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor icon MEMBER icon)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(double titleSpacing MEMBER titleSpacing)
    Q_PROPERTY(oxlen::TextStyle title MEMBER title)
public:
    QColor background, icon;
    double height = 64;
    double titleSpacing = 24;
    TextStyle title;
    bool operator==(const TopBarStyle&) const = default;
};

// Bottom navigation, with label and icon given once for plain and once for selected entries. Both
// label styles are complete, so weight and size may differ as well as colour, whereas the icon
// size is shared.
class NavigationBarStyle {
    Q_GADGET
    QML_VALUE_TYPE(navigationBarStyle)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(double height MEMBER height)
    Q_PROPERTY(QColor indicator MEMBER indicator)
    Q_PROPERTY(double indicatorWidth MEMBER indicatorWidth)
    Q_PROPERTY(double indicatorHeight MEMBER indicatorHeight)
    Q_PROPERTY(oxlen::TextStyle label MEMBER label)
    Q_PROPERTY(oxlen::TextStyle selectedLabel MEMBER selectedLabel)
    Q_PROPERTY(double iconSize MEMBER iconSize)
    Q_PROPERTY(QColor icon MEMBER icon)
    Q_PROPERTY(QColor selectedIcon MEMBER selectedIcon)
public:
    // Transparent unless a theme sets it, which lets whatever lies behind the bar show through.
    QColor background = Qt::transparent;
    // The 32 pixel indicator leaves 36 of this height for the label and the gaps, so the two
    // heights have to be changed together.
    double height = 68;
    QColor indicator;
    double indicatorWidth = 64;
    // For the default height the corner radius is 16, which leaves a straight middle part of 64 -
    // 32 = 32.
    double indicatorHeight = 32;  // a stadium: corners of half the height
    TextStyle label, selectedLabel;
    double iconSize = 24;
    QColor icon, selectedIcon;
    bool operator==(const NavigationBarStyle&) const = default;
};

}  // namespace oxlen
