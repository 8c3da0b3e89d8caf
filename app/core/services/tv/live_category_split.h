#pragma once

// Which live groups get a chip in the one-line category bar and which go under "More categories".

#include <QString>
#include <QStringList>

#include <functional>

namespace oxlen {

// Room kept for the "More categories" button once one group does not fit.
inline constexpr double kMoreCategoriesReserve = 198;
// The gap after each chip.
inline constexpr double kCategoryChipGap = 6;

// The number of groups, from the front, whose chips fit after the fixed chips within `available`;
// the rest are the overflow. `measure` gives a chip's width for a label; a group is measured at
// most once and only up to the first one that does not fit.
int liveCategorySplit(const QStringList& fixed, const QStringList& groups, double available,
                      const std::function<double(const QString&)>& measure);

}  // namespace oxlen
