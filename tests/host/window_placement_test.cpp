#include "host/platform/window_placement.h"

#include <gtest/gtest.h>

namespace oxlen::host {
namespace {

TEST(HostWindowPlacement, ScalesClampsAndCentresInTheWorkArea) {
    const QRect workArea(0, 0, 1920, 1040);
    // 1280 x 1.5 fills the width; 1200 is cut to the work area's 1040.
    EXPECT_EQ(initialWindowRect(workArea, QPoint(10, 10), QSize(1280, 800), 1.5), QRect(0, 0, 1920, 1040));
    EXPECT_EQ(initialWindowRect(workArea, QPoint(10, 10), QSize(1280, 800), 1.0), QRect(320, 120, 1280, 800));
    // Offsets of a work area that does not start at the screen's corner (a panel at the left or top).
    EXPECT_EQ(initialWindowRect(QRect(1920, 30, 1920, 1050), QPoint(10, 10), QSize(1280, 800), 1.0),
              QRect(1920 + 320, 30 + 125, 1280, 800));
    // Halves are truncated: 1366 - 1280 = 86 -> 43, 767 - 700 = 67 -> 33.
    EXPECT_EQ(initialWindowRect(QRect(0, 0, 1366, 767), QPoint(), QSize(1280, 700), 1.0), QRect(43, 33, 1280, 700));
    // Scaled sizes are truncated, not rounded: 1280 x 1.25 = 1600, 800 x 1.25 = 1000; 333 x 1.5 = 499.5.
    EXPECT_EQ(initialWindowRect(QRect(0, 0, 4000, 3000), QPoint(), QSize(333, 800), 1.5).width(), 499);
}

TEST(HostWindowPlacement, WithoutAWorkAreaTheScaledOriginAndTheWholeSize) {
    EXPECT_EQ(initialWindowRect(std::nullopt, QPoint(10, 10), QSize(1280, 800), 1.5), QRect(15, 15, 1920, 1200));
}

TEST(HostWindowPlacement, MinimumSizeScaledAndLimitedToTheWorkArea) {
    EXPECT_EQ(minimumWindowSize(QSize(800, 600), 1.0, QSize(1920, 1040)), QSize(800, 600));
    EXPECT_EQ(minimumWindowSize(QSize(800, 600), 1.5, QSize(1920, 1040)), QSize(1200, 900));
    EXPECT_EQ(minimumWindowSize(QSize(800, 600), 2.0, QSize(1920, 1040)), QSize(1600, 1040));
    EXPECT_EQ(minimumWindowSize(QSize(800, 600), 1.0, QSize(1024, 500)), QSize(800, 500));
    EXPECT_EQ(minimumWindowSize(QSize(800, 600), 1.0, std::nullopt), QSize(800, 600));
}

TEST(HostWindowPlacement, MiniWindowAtTheBottomRightWithItsFrame) {
    EXPECT_EQ(miniWindowRect(QRect(0, 0, 1920, 1040), QSize(16, 39), 1.0), QRect(1488, 760, 416, 264));
    // 150 %: 600 x 337 of client, a 24 px margin.
    EXPECT_EQ(miniWindowRect(QRect(0, 0, 2880, 1560), QSize(0, 0), 1.5),
              QRect(2880 - 600 - 24, 1560 - 337 - 24, 600, 337));
    EXPECT_EQ(miniWindowRect(QRect(100, 50, 1000, 700), QSize(0, 0), 1.0),
              QRect(100 + 1000 - 416, 50 + 700 - 241, 400, 225));
}

TEST(HostWindowPlacement, MiniWindowKeepsItsClientAreaAt16To9) {
    struct Case {
        SizingEdge edge;
        QRect proposed;
        QRect expected;
        QSize frame = QSize(16, 39);
    };
    const Case cases[] = {
        // The right edge sets the height: 816 - 16 = 800 wide -> 450 high, the bottom follows.
        {SizingEdge::right, QRect(100, 100, 816, 300), QRect(100, 100, 816, 450 + 39)},
        {SizingEdge::left, QRect(100, 100, 816, 300), QRect(100, 100, 816, 450 + 39)},
        {SizingEdge::bottomRight, QRect(100, 100, 816, 999), QRect(100, 100, 816, 450 + 39)},
        // The top corners move the top edge instead of the bottom.
        {SizingEdge::topLeft, QRect(100, 100, 816, 300), QRect(100, 400 - 489, 816, 489)},
        {SizingEdge::topRight, QRect(100, 100, 816, 300), QRect(100, 400 - 489, 816, 489)},
        // The top and bottom edges set the width: 489 - 39 = 450 high -> 800 wide.
        {SizingEdge::bottom, QRect(100, 100, 300, 489), QRect(100, 100, 816, 489)},
        {SizingEdge::top, QRect(100, 100, 300, 489), QRect(100, 100, 816, 489)},
        // MulDiv rounds: 401 x 225 / 400 = 225.56 -> 226.
        {SizingEdge::right, QRect(0, 0, 401, 10), QRect(0, 0, 401, 226), QSize(0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keepMiniAspect(c.edge, c.proposed, c.frame), c.expected) << int(c.edge);
    }
}

TEST(HostWindowPlacement, TheDraggedEdgeIsReadFromWhichSidesMoved) {
    const QRect before(100, 100, 400, 225);
    EXPECT_EQ(sizingEdgeOf(before, QRect(100, 100, 500, 225)), SizingEdge::right);
    EXPECT_EQ(sizingEdgeOf(before, QRect(0, 100, 500, 225)), SizingEdge::left);
    EXPECT_EQ(sizingEdgeOf(before, QRect(100, 100, 400, 300)), SizingEdge::bottom);
    EXPECT_EQ(sizingEdgeOf(before, QRect(100, 25, 400, 300)), SizingEdge::top);
    EXPECT_EQ(sizingEdgeOf(before, QRect(50, 50, 450, 275)), SizingEdge::topLeft);
    EXPECT_EQ(sizingEdgeOf(before, QRect(100, 50, 450, 275)), SizingEdge::topRight);
    EXPECT_EQ(sizingEdgeOf(before, QRect(50, 100, 450, 275)), SizingEdge::bottomLeft);
    EXPECT_EQ(sizingEdgeOf(before, QRect(100, 100, 450, 275)), SizingEdge::bottomRight);
    EXPECT_EQ(sizingEdgeOf(before, QRect(300, 300, 400, 225)), std::nullopt);  // a move
}

TEST(HostWindowPlacement, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(5, 225, 400), 3);
    EXPECT_EQ(mulDiv(1, 1, 0), 0);
}

}  // namespace
}  // namespace oxlen::host
