#pragma once

// The poster grid's columns and tile size for the width it is given.

namespace oxlen {

struct CatalogGridGeometry {
    static constexpr double kSideMargin = 28;
    static constexpr double kTopMargin = 2;
    static constexpr double kBottomMargin = 28;
    static constexpr double kColumnGap = 13;
    static constexpr double kRowGap = 18;
    static constexpr int kMinColumns = 5;
    static constexpr int kMaxColumns = 8;

    int columns = kMinColumns;
    double tileWidth = 0;
    double tileHeight = 0;  // the 20:27 artwork and its two text lines

    static CatalogGridGeometry forWidth(double width) {
        const double inner = width - 2 * kSideMargin;
        const double fit = (inner + kColumnGap) / 163;
        // Clamped before the cast: a width of no size (or not a number) gets the fewest columns.
        const int columns = fit >= kMaxColumns ? kMaxColumns : fit >= kMinColumns ? int(fit) : kMinColumns;
        const double tile = (inner - (columns - 1) * kColumnGap) / columns;
        return {columns, tile, tile * 2.7 / 2 + 46};
    }
};

}  // namespace oxlen
