#pragma once

// The colour roles of a theme, built from five colours (text, muted, brand, background, surface)
// with the brand as seed: the listed roles take the theme's values, the others a tone of the
// seed's palette.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace oxlen {

// The five colours a theme is built from.
struct ThemeColors {
    QColor text, muted, brand, background, surface;
    static ThemeColors dark();
    static ThemeColors light();
};

class ColorScheme {
    Q_GADGET
    QML_VALUE_TYPE(colorScheme)
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
public:
    bool dark = true;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor error, onError;
    QColor shadow = QColor::fromRgba(0xFF000000);
    QColor scrim = QColor::fromRgba(0xFF000000);

    static ColorScheme build(bool dark, const ThemeColors& colors);
    bool operator==(const ColorScheme&) const = default;
};

// `color` with its alpha replaced by `opacity` (0..1) of full, rounded.
QColor withOpacity(const QColor& color, double opacity);
// `top` at `opacity` (0..1) composed over an opaque `bottom`.
QColor over(const QColor& top, double opacity, const QColor& bottom);
// A tone (0 black .. 100 white) of the colour's hue and saturation.
QColor toneOf(const QColor& color, int tone);

}  // namespace oxlen
