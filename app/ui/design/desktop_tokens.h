/*
 * Gives QML three singletons over the C++ palette, text-style functions and theme derivation. The
 * palette getters convert fixed constants, while the style calls read a map and fall back per
 * argument, so callers name only what differs. DesktopTheme is the one with state: it remembers
 * which form theme belongs to which base, so repeated calls with one base return the same object
 * while that base lives.
 */
#pragma once

// The desktop palette and text styles (`DesktopTokens`), the form theme (`DesktopTheme`) and the
// TV-style text style (`TvTokens`) for QML. The style functions take their named arguments as
// one object: DesktopTokens.style({ size: 15, weight: 600 }).

#include "ui/design/desktop_palette.h"
#include "ui/design/theme.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QHash>
#include <QObject>
#include <QVariantMap>

namespace oxlen {

// The colours are declared CONSTANT, so QML bindings get no change signal for them; a colour that
// varied at run time would need a NOTIFY signal. A new palette entry needs its constant, a getter
// and a property line.
class DesktopTokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
    Q_PROPERTY(QColor fieldFill READ fieldFill CONSTANT)
    Q_PROPERTY(QColor groupFill READ groupFill CONSTANT)
    Q_PROPERTY(QColor dialogFill READ dialogFill CONSTANT)
    Q_PROPERTY(QColor menuFill READ menuFill CONSTANT)
    Q_PROPERTY(QColor selectedFill READ selectedFill CONSTANT)
    Q_PROPERTY(QColor quietBorder READ quietBorder CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder CONSTANT)
    Q_PROPERTY(QColor outlinedBorder READ outlinedBorder CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor hintText READ hintText CONSTANT)
    Q_PROPERTY(QColor sidebarText READ sidebarText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT)
    Q_PROPERTY(QColor filledButton READ filledButton CONSTANT)
    Q_PROPERTY(QColor selectedChip READ selectedChip CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor hoverFill READ hoverFill CONSTANT)
    Q_PROPERTY(QColor barrier READ barrier CONSTANT)
public:
    using QObject::QObject;

    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores. Without
    // it hoverFill (alpha 0C) and barrier (alpha CC) would turn opaque.
    static QColor c(QRgb v) { return QColor::fromRgba(v); }
    QColor pageBackground() const { return c(desktop_palette::pageBackground); }
    QColor fieldFill() const { return c(desktop_palette::fieldFill); }
    QColor groupFill() const { return c(desktop_palette::groupFill); }
    QColor dialogFill() const { return c(desktop_palette::dialogFill); }
    QColor menuFill() const { return c(desktop_palette::menuFill); }
    QColor selectedFill() const { return c(desktop_palette::selectedFill); }
    QColor quietBorder() const { return c(desktop_palette::quietBorder); }
    QColor cardBorder() const { return c(desktop_palette::cardBorder); }
    QColor fieldBorder() const { return c(desktop_palette::fieldBorder); }
    QColor outlinedBorder() const { return c(desktop_palette::outlinedBorder); }
    // Also the default colour of style() and serif() when the map has none.
    QColor text() const { return c(desktop_palette::text); }
    QColor secondaryText() const { return c(desktop_palette::secondaryText); }
    QColor mutedText() const { return c(desktop_palette::mutedText); }
    QColor hintText() const { return c(desktop_palette::hintText); }
    QColor sidebarText() const { return c(desktop_palette::sidebarText); }
    QColor accent() const { return c(desktop_palette::accent); }
    QColor accentText() const { return c(desktop_palette::accentText); }
    QColor filledButton() const { return c(desktop_palette::filledButton); }
    QColor selectedChip() const { return c(desktop_palette::selectedChip); }
    QColor success() const { return c(desktop_palette::success); }
    QColor error() const { return c(desktop_palette::error); }
    QColor hoverFill() const { return c(desktop_palette::hoverFill); }
    // CC is 204 of 255, so the barrier lets 20 % of the page show through.
    QColor barrier() const { return c(desktop_palette::barrier); }

    // Named arguments: color, letterSpacing, size, weight.
    Q_INVOKABLE oxlen::TextStyle style(const QVariantMap& args = {}) const;
    // Named arguments: color, letterSpacing.
    Q_INVOKABLE oxlen::TextStyle serif(double size, const QVariantMap& args = {}) const;
};

// Takes the size as a required argument, unlike DesktopTokens::style, where it is an optional
// entry that defaults to 13.
class TvTokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Named arguments: color, letterSpacing, weight.
    Q_INVOKABLE oxlen::TextStyle style(double size, const QVariantMap& args = {}) const;
};

// Holds derived themes for as long as their base exists. form() returns null for a null base, and
// QML should treat the result as borrowed, since the singleton is its parent.
class DesktopTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The form theme derived from `base`; one object per base, following it when it changes.
    Q_INVOKABLE oxlen::Theme* form(oxlen::Theme* base);

private:
    // Maps each base to its form. The base is not owned and its entry goes when it is destroyed;
    // the form is a child of this object, so it is deleted with this object if its base outlives
    // it.
    QHash<Theme*, Theme*> forms_;
};

}  // namespace oxlen
