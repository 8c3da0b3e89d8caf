/*
 * Picks the chips for one line in two passes: a greedy fill from the left, then, if the selected
 * category was left out, removal from the right until it fits.
 */
#include "core/services/catalog/category_chips.h"

#include <algorithm>

namespace oxlen {

std::vector<CategoryEntry> fitCategoryChips(const QStringList& groups, const CategoryEntry& selected, double width,
                                            const std::function<double(const CategoryEntry&)>& measure) {
    std::vector<CategoryEntry> shown{std::nullopt};
    std::vector<double> widths{measure(std::nullopt)};
    double used = widths.front();
    for (const QString& group : groups) {
        const double w = measure(group);
        used += w + kCategoryChipGap;
        // Stops at the first chip that is too wide, even if a shorter one follows, so the
        // categories shown here are an unbroken run from the start.
        if (used > width) break;
        shown.emplace_back(group);
        widths.push_back(w);
    }
    if (selected && std::find(shown.begin(), shown.end(), selected) == shown.end()) {
        const double s = measure(selected);
        const auto total = [&] {
            double sum = 0;
            for (const double w : widths) sum += w;
            return sum + kCategoryChipGap * double(widths.size() - 1) + s + kCategoryChipGap;
        };
        // With width 100, "All" 30, A 40 and a selected B of 30, the total is 110, so A goes and
        // 65 remains.
        while (shown.size() > 1 && total() > width) {
            shown.pop_back();
            widths.pop_back();
        }
        shown.push_back(selected);
    }
    return shown;
}

}  // namespace oxlen
