/*
 * Blends two values of one gadget type by recursion: lerpGadgetProperties walks the properties,
 * lerpValue picks the rule for each by its meta type, and a nested gadget leads back into the
 * walk.
 */
#include "ui/design/gadget_lerp.h"

#include <QMetaProperty>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace oxlen {

namespace {

int lerpChannel(int a, int b, double t) {
    // Clamped because t may lie outside 0..1: from 200 to 255 at t = 1.2 gives 266, stored as 255.
    return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255);
}

QVariant lerpValue(const QVariant& a, const QVariant& b, double t) {
    const QMetaType type = a.metaType();
    if (type != b.metaType()) return t < 0.5 ? a : b;
    switch (type.id()) {
        case QMetaType::QColor: return lerpColor(a.value<QColor>(), b.value<QColor>(), t);
        case QMetaType::Double: return lerpNumber(a.toDouble(), b.toDouble(), t);
        // Cast back to float so that the variant keeps the type of the values it was made from.
        case QMetaType::Float: return float(lerpNumber(a.toDouble(), b.toDouble(), t));
        // Halves round away from zero: 10 to 13 at t = 0.5 is 11.5 and gives 12.
        case QMetaType::Int: return int(std::lround(lerpNumber(a.toInt(), b.toInt(), t)));
        default: break;
    }
    if (const QMetaObject* meta = type.metaObject(); meta && (type.flags() & QMetaType::IsGadget)) {
        // Starts as a copy so that properties the walk skips keep the value of `a`; data()
        // detaches, so `a` itself stays unchanged.
        QVariant out = a;
        lerpGadgetProperties(*meta, out.data(), a.constData(), b.constData(), t);
        return out;
    }
    return t < 0.5 ? a : b;
}

}  // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    // A colour a style leaves unset stays unset.
    if (!a.isValid() || !b.isValid()) return t < 0.5 ? a : b;
    const QRgb x = a.rgba();
    const QRgb y = b.rgba();
    return QColor::fromRgba(qRgba(lerpChannel(qRed(x), qRed(y), t), lerpChannel(qGreen(x), qGreen(y), t),
                                  lerpChannel(qBlue(x), qBlue(y), t), lerpChannel(qAlpha(x), qAlpha(y), t)));
}

double lerpNumber(double a, double b, double t) {
    return a + (b - a) * t;
}

void lerpGadgetProperties(const QMetaObject& meta, void* out, const void* a, const void* b, double t) {
    // Starts at the type's own properties; those inherited from a base gadget are not visited and
    // stay as `out` holds them.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (!property.isWritable()) continue;
        const QVariant from = property.readOnGadget(a);
        const QVariant to = property.readOnGadget(b);
        property.writeOnGadget(out, lerpValue(from, to, t));
    }
}

}  // namespace oxlen
