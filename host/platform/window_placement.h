#pragma once

// The window's placement rules as pure functions over rectangles in one pixel unit: the program
// works in logical pixels (scale 1, the toolkit scales), the rules themselves take any scale.

#include <QRect>
#include <QSize>

#include <optional>

namespace oxlen::host {

// The first placement: the size scaled and truncated, limited to the work area and centred in it;
// without a work area the scaled origin and the unclamped size.
QRect initialWindowRect(std::optional<QRect> workArea, QPoint origin, QSize size, double scale);

// A minimum size scaled and truncated, each side limited to the work area when there is one.
QSize minimumWindowSize(QSize minimum, double scale, std::optional<QSize> workArea);

// The mini window: a 400 by 225 client area (scaled) plus `frame`, at the work area's bottom right
// with a 16 px (scaled) margin.
QRect miniWindowRect(QRect workArea, QSize frame, double scale);

// The edge or corner a resize drags.
enum class SizingEdge {
    left = 1,
    right = 2,
    top = 3,
    topLeft = 4,
    topRight = 5,
    bottom = 6,
    bottomLeft = 7,
    bottomRight = 8
};

// Keeps the client area of a proposed window rectangle at 400:225 while `edge` is dragged: the top
// and bottom edges set the width, every other edge sets the height; the top corners move the top.
QRect keepMiniAspect(SizingEdge edge, QRect proposed, QSize frame);

// The edge a resize from `before` to `after` dragged, read from which sides moved; none when the
// size did not change.
std::optional<SizingEdge> sizingEdgeOf(QRect before, QRect after);

// round(value * numerator / denominator), halves away from zero; 0 for a zero denominator.
int mulDiv(int value, int numerator, int denominator);

}  // namespace oxlen::host
