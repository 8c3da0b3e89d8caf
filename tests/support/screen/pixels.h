#pragma once

// Colour checks of grabbed frames: what the renderer blends, and a comparison with a tolerance.

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace oxlen::test {

inline QRgb opaque(QRgb pixel) {
    return pixel | 0xFF000000u;
}

// `color` at `alpha` (0..255, as the renderer has it) over an opaque background.
inline QRgb blended(QRgb color, int alpha, QRgb background) {
    const auto mix = [alpha](int c, int b) { return int(std::lround(b + (c - b) * alpha / 255.0)); };
    return qRgb(mix(qRed(color), qRed(background)), mix(qGreen(color), qGreen(background)),
                mix(qBlue(color), qBlue(background)));
}

// `color` (ARGB) drawn with its own alpha over an opaque background.
inline QRgb over(QRgb color, QRgb background) {
    return blended(color, qAlpha(color), background);
}

inline ::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 2) {
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
        std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
}

}  // namespace oxlen::test
