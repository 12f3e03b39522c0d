#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

namespace kelvane::test {

// `top` at its own opacity times `coverage` over the opaque `bottom`: the
// colour as it lands on screen.
QColor over(const QColor& top, const QColor& bottom = Qt::white, double coverage = 1);
// What a user sees at a point: each channel within `tolerance` of `expected`.
void expectPixel(const QImage& image, QPoint at, const QColor& expected, int tolerance = 2);
// How many pixels in `area` are within `tolerance` of `color` on every channel.
int countPixels(const QImage& image, const QRect& area, const QColor& color, int tolerance = 3);
// The longest horizontal run of pixels in `area` within `tolerance` of `color`:
// a flat fill makes long runs, the edges of text and shapes only short ones.
int longestRun(const QImage& image, const QRect& area, const QColor& color, int tolerance = 2);
// How many pixels of column `x` from `top` to `bottom` differ clearly from `background`.
int inkHeight(const QImage& image, int x, int top, int bottom, const QColor& background, int threshold = 40);

// The vertical middle of what is drawn in `area`, in the picture's pixels:
// halfway between the top of its highest ink and the bottom of its lowest,
// each placed within its row by how far the row's strongest pixel reaches
// the ink's strength. Ink is what differs from the ground, which is taken
// from `area`'s top row in each column (so a fill that changes only from
// column to column is no ink; one that changes down a column is).
// NaN when nothing is drawn.
double inkMiddle(const QImage& image, const QRect& area);

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b);
// Whether every opaque pixel of `middle` lies between those of `from` and
// `to` (two translucent pictures laid over each other are a little more
// opaque than either: the rounded rim's few smoothed pixels).
bool between(const QImage& middle, const QImage& from, const QImage& to, int tolerance);

}  // namespace kelvane::test
