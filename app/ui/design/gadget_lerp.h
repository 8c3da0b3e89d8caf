#pragma once

// Interpolation of the theme's value types. Every theme part is a gadget whose properties are
// colours, numbers or further gadgets; one walk over the meta-object interpolates them all, so a
// style added later animates without code of its own.

#include <QColor>
#include <QMetaObject>

namespace oxlen {

// Channel by channel (alpha, red, green, blue), each rounded and clamped to 0..255.
QColor lerpColor(const QColor& a, const QColor& b, double t);
double lerpNumber(double a, double b, double t);

// Interpolates every property of two values of the same gadget type into `out` (which starts as
// a copy of `a`): colours and reals linearly, integers linearly and rounded, nested gadgets
// property by property; anything else (texts, flags, lists) switches to `b` from t = 0.5 on.
void lerpGadgetProperties(const QMetaObject& meta, void* out, const void* a, const void* b, double t);

template <class G>
G lerpGadget(const G& a, const G& b, double t) {
    G out = a;
    lerpGadgetProperties(G::staticMetaObject, &out, &a, &b, t);
    return out;
}

}  // namespace oxlen
