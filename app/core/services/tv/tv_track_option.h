#pragma once

#include <QString>

#include <functional>

namespace oxlen {

// One row of a TV-style option list.
struct TvTrackOption {
    QString label;
    QString subtitle;  // "" = none
    bool selected = false;
    std::function<void()> onSelect;
};

}  // namespace oxlen
