/*
 * Counts the leading groups that fit, in two passes over one cache of widths filled on demand: the
 * first learns whether everything fits, the second counts within the room that is left.
 */
#include "core/services/tv/live_category_split.h"

#include <optional>
#include <vector>

namespace oxlen {

int liveCategorySplit(const QStringList& fixed, const QStringList& groups, double available,
                      const std::function<double(const QString&)>& measure) {
    double fixedWidth = 0;
    for (const auto& label : fixed) fixedWidth += measure(label) + kCategoryChipGap;
    std::vector<std::optional<double>> widths(size_t(groups.size()));
    const auto widthAt = [&](qsizetype k) {
        auto& width = widths[size_t(k)];
        if (!width) width = measure(groups[k]) + kCategoryChipGap;
        return *width;
    };
    double total = fixedWidth;
    for (qsizetype k = 0; k < groups.size(); ++k) {
        total += widthAt(k);
        if (total > available) {
            // Only an overflow costs the button's room: with 500 available, the second pass has to
            // fit into 302.
            available -= kMoreCategoriesReserve;
            break;
        }
    }
    total = fixedWidth;
    qsizetype k = 0;
    while (k < groups.size() && total + widthAt(k) <= available) total += widthAt(k++);
    return int(k);
}

}  // namespace oxlen
