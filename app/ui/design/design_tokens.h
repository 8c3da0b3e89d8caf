/*
 * Holds the default values of two token sets as plain value types that QML can read by property
 * name. AppTokens nests the brand, spacing and radius groups, while PlayerTokens is one flat list
 * of colours. Each type compares member by member, and both sets produce a blended copy through
 * lerp without changing either operand. A field reaches QML only through its Q_PROPERTY line, so a
 * new token needs the member and the property together.
 */
#pragma once

// The theme extensions: the application's brand colours, spacing and corner steps (AppTokens) and
// the player's colours (PlayerTokens). Immutable values that interpolate for theme animations.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace oxlen {

class BrandTokens {
    Q_GADGET
    QML_VALUE_TYPE(brandTokens)
    Q_PROPERTY(QColor base MEMBER base)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor primaryDeep MEMBER primaryDeep)
    Q_PROPERTY(QColor accent MEMBER accent)
    // The welcome screen's panel colour.
    Q_PROPERTY(QColor backdrop MEMBER backdrop)
public:
    // The values are written as alpha, red, green, blue, so the leading FF makes each brand colour
    // opaque.
    QColor base = QColor::fromRgba(0xFF05070C);
    QColor primary = QColor::fromRgba(0xFFFF0A78);
    QColor primaryDeep = QColor::fromRgba(0xFFC90059);
    QColor accent = QColor::fromRgba(0xFF18D8FF);
    // Starts equal to base but is a separate token, so either can change without the other.
    QColor backdrop = QColor::fromRgba(0xFF05070C);
    bool operator==(const BrandTokens&) const = default;
};

class SpacingTokens {
    Q_GADGET
    QML_VALUE_TYPE(spacingTokens)
    Q_PROPERTY(double xs MEMBER xs)
    Q_PROPERTY(double sm MEMBER sm)
    Q_PROPERTY(double md MEMBER md)
    Q_PROPERTY(double lg MEMBER lg)
    Q_PROPERTY(double xl MEMBER xl)
    Q_PROPERTY(double xxl MEMBER xxl)
public:
    double xs = 4, sm = 8, md = 12, lg = 16, xl = 24, xxl = 32;
    bool operator==(const SpacingTokens&) const = default;
};

class RadiusTokens {
    Q_GADGET
    QML_VALUE_TYPE(radiusTokens)
    Q_PROPERTY(double sm MEMBER sm)
    Q_PROPERTY(double md MEMBER md)
    Q_PROPERTY(double lg MEMBER lg)
    Q_PROPERTY(double xl MEMBER xl)
    Q_PROPERTY(double xxl MEMBER xxl)
    Q_PROPERTY(double pill MEMBER pill)
public:
    // Step names are not interchangeable with SpacingTokens: sm, md and lg match at 8, 12 and 16,
    // but xl is 20 here against 24 there, and xxl is 28 against 32.
    double sm = 8, md = 12, lg = 16, xl = 20, xxl = 28, pill = 999;
    bool operator==(const RadiusTokens&) const = default;
};

class AppTokens {
    Q_GADGET
    QML_VALUE_TYPE(appTokens)
    Q_PROPERTY(oxlen::BrandTokens brand MEMBER brand)
    Q_PROPERTY(oxlen::SpacingTokens spacing MEMBER spacing)
    Q_PROPERTY(oxlen::RadiusTokens radius MEMBER radius)
public:
    BrandTokens brand;
    SpacingTokens spacing;
    RadiusTokens radius;

    // Every colour channel by channel, every number linearly.
    AppTokens lerp(const AppTokens& other, double t) const;
    // The defaulted comparison needs an operator== on every nested group; removing one there
    // deletes this one too.
    bool operator==(const AppTokens&) const = default;
};

class PlayerTokens {
    Q_GADGET
    QML_VALUE_TYPE(playerTokens)
    // Player sheets, menus and the resume dialog.
    Q_PROPERTY(QColor sheetBackground MEMBER sheetBackground)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QColor mutedForeground MEMBER mutedForeground)
    // The barrier behind player sheets.
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor divider MEMBER divider)
public:
    QColor sheetBackground = QColor::fromRgba(0xFF101820);
    QColor foreground = QColor::fromRgba(0xFFFFFFFF);
    // The alpha byte carries the muting: B3 is 179 of 255, about 70 % white, so the result depends
    // on what lies beneath.
    QColor mutedForeground = QColor::fromRgba(0xB3FFFFFF);
    // 8C is 140 of 255, so the black covers about 55 %.
    QColor scrim = QColor::fromRgba(0x8C000000);
    QColor divider = QColor::fromRgba(0x4DFFFFFF);

    PlayerTokens lerp(const PlayerTokens& other, double t) const;
    bool operator==(const PlayerTokens&) const = default;
};

}  // namespace oxlen
