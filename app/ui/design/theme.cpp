/*
 * Swaps in new theme data and signals only a real difference.
 */
#include "ui/design/theme.h"

namespace oxlen {

void Theme::setData(const ThemeData& data) {
    if (data_ == data) return;
    data_ = data;
    Q_EMIT changed();
}

}  // namespace oxlen

#include "moc_theme.cpp"
