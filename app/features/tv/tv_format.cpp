/*
 * Adapts plain C++ helpers to QML calls; the two colour getters each compute the whole pair and
 * take one half.
 */
#include "features/tv/tv_format.h"

#include "core/services/tv/live_category_split.h"
#include "core/services/tv/tv_monogram.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace oxlen {

QString TvFormat::monogramInitials(const QString& label, const QString& language) const {
    return tvMonogramInitials(label, language);
}

QColor TvFormat::monogramTopLeft(const QString& label) const {
    return tvMonogramColors(label).topLeft;
}

QColor TvFormat::monogramBottomRight(const QString& label) const {
    return tvMonogramColors(label).bottomRight;
}

int TvFormat::logoDecodeWidth(double width, double pixelRatio) const {
    // A width below 6 clamps to 0 instead of going negative. Width 46 at ratio 1.5 gives 40 x 1.5
    // = 60.
    return int(std::lround(std::max(0.0, width - 6) * pixelRatio));
}

int TvFormat::categorySplit(const QStringList& fixed, const QStringList& groups, double available,
                            const QFont& font) const {
    const QFontMetricsF metrics(font);
    // The lambda borrows `metrics` from this frame, so it is valid only during this call.
    return liveCategorySplit(fixed, groups, available,
                             [&](const QString& label) { return metrics.horizontalAdvance(label) + 22; });
}

}  // namespace oxlen

#include "moc_tv_format.cpp"
