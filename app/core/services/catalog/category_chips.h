#pragma once

// Which category chips fit into one line of the catalog head.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace oxlen {

// A chip's category; none stands for "All".
using CategoryEntry = std::optional<QString>;

inline constexpr double kCategoryChipGap = 5;

// "All" first, then the categories in order while they fit into `width`; a selected category that
// did not fit replaces trailing chips until it fits beside them ("All" is never dropped, the
// selected category is always shown). `measure` answers a chip's whole width.
std::vector<CategoryEntry> fitCategoryChips(const QStringList& groups, const CategoryEntry& selected, double width,
                                            const std::function<double(const CategoryEntry&)>& measure);

}  // namespace oxlen
