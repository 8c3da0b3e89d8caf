/*
 * Computes window rectangles and sizes from plain values, with no state and no window access.
 * Sizes given at scale 1 pass through one truncating helper, while the mini window's aspect goes
 * through mulDiv, which rounds. For an interactive resize, sizingEdgeOf can derive the dragged
 * edge from two rectangles, and keepMiniAspect takes such an edge to decide which side gives way.
 */
#include "host/platform/window_placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace oxlen::host {

namespace {
// Drops the fraction: 225 at scale 1.25 is 281.25 and gives 281.
int scaled(int value, double scale) {
    return int(value * scale);
}
}  // namespace

int mulDiv(int value, int numerator, int denominator) {
    if (denominator == 0) return 0;
    // Widened first, because the product of two ints can exceed an int.
    const std::int64_t product = std::int64_t(value) * numerator;
    // Adding half the divisor before dividing rounds to nearest: for 5 * 1 / 2, (5 + 1) / 2 is 3.
    // The sign is put back afterwards, so -5 gives -3.
    const std::int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return int(negative ? -magnitude : magnitude);
}

QRect initialWindowRect(std::optional<QRect> workArea, QPoint origin, QSize size, double scale) {
    int width = scaled(size.width(), scale);
    int height = scaled(size.height(), scale);
    if (!workArea) return QRect(scaled(origin.x(), scale), scaled(origin.y(), scale), width, height);
    width = std::min(width, workArea->width());
    height = std::min(height, workArea->height());
    // The width was limited first, so the offset cannot be negative: 1280 in an area 1920 wide
    // starts 320 from its left.
    const int x = workArea->left() + (workArea->width() - width) / 2;
    const int y = workArea->top() + (workArea->height() - height) / 2;
    return QRect(x, y, width, height);
}

QSize minimumWindowSize(QSize minimum, double scale, std::optional<QSize> workArea) {
    int width = scaled(minimum.width(), scale);
    int height = scaled(minimum.height(), scale);
    if (workArea) {
        width = std::min(width, workArea->width());
        height = std::min(height, workArea->height());
    }
    return QSize(width, height);
}

QRect miniWindowRect(QRect workArea, QSize frame, double scale) {
    const int width = frame.width() + scaled(400, scale);
    const int height = frame.height() + scaled(225, scale);
    const int margin = scaled(16, scale);
    // One past the last pixel; QRect::right() would be one less. With a 1920 by 1040 area at the
    // origin, scale 1 and no frame, the window lands at 1504, 799.
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    return QRect(right - width - margin, bottom - height - margin, width, height);
}

QRect keepMiniAspect(SizingEdge edge, QRect proposed, QSize frame) {
    int left = proposed.left();
    int top = proposed.top();
    int right = left + proposed.width();
    int bottom = top + proposed.height();
    if (edge == SizingEdge::top || edge == SizingEdge::bottom) {
        // The left edge stays put and the right one follows. Without a frame, a height of 450
        // gives a width of 800.
        right = left + frame.width() + mulDiv(bottom - top - frame.height(), 400, 225);
    } else {
        // The ratio applies to the client area, so the frame comes off first and is added back
        // after. With a frame of 10 by 30, a width of 810 leaves 800, which gives 450 and a total
        // of 480.
        const int total = frame.height() + mulDiv(right - left - frame.width(), 225, 400);
        if (edge == SizingEdge::topLeft || edge == SizingEdge::topRight) {
            // A top corner keeps the bottom edge where it is; the remaining edges keep the top.
            top = bottom - total;
        } else {
            bottom = top + total;
        }
    }
    return QRect(left, top, right - left, bottom - top);
}

std::optional<SizingEdge> sizingEdgeOf(QRect before, QRect after) {
    // A plain move changes the position but not the size, so no edge was dragged.
    if (before.size() == after.size()) return std::nullopt;
    const bool leftMoved = after.left() != before.left();
    const bool topMoved = after.top() != before.top();
    const bool widthChanged = after.width() != before.width();
    const bool heightChanged = after.height() != before.height();
    if (widthChanged && heightChanged) {
        if (topMoved) return leftMoved ? SizingEdge::topLeft : SizingEdge::topRight;
        return leftMoved ? SizingEdge::bottomLeft : SizingEdge::bottomRight;
    }
    // From left 100, width 400 to left 80, width 420 the left side moved; with left unchanged it
    // was the right side.
    if (widthChanged) return leftMoved ? SizingEdge::left : SizingEdge::right;
    return topMoved ? SizingEdge::top : SizingEdge::bottom;
}

}  // namespace oxlen::host
