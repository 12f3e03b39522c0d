#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>

class QPainter;

namespace kelvane {

// Pictures of the fan blades turned to whole steps of angle, for the frames
// of a turning fan icon: drawing the blades' outline costs many times more
// than laying down a small picture of them, and an icon turns sixty times a
// second. A set of pictures is kept for each size, colour, device pixel ratio
// and placement of the centre within a device pixel, filled as its angles come
// up; the sets used least lately are let go past kMaxBytes. Main thread only.
namespace FanBladeFrames {

// Steps per degree: a frame is at most half a degree off its exact angle,
// a fifth of a pixel at the tip of the largest icon (40 device pixels).
inline constexpr int kStepsPerDegree = 1;
// The four blades look the same after a quarter turn (the glyph's blades
// differ by under a fifth of a pixel at these sizes): a set holds one quarter.
inline constexpr int kSymmetry = 4;
inline constexpr int kFramesPerSet = 360 * kStepsPerDegree / kSymmetry;
// Enough for the few sizes and colours shown at once: a set of the 14-point
// icon at ratio 1 takes about 160 KiB, of the 20-point one at ratio 2 about 850 KiB.
inline constexpr qsizetype kMaxBytes = qsizetype(8) << 20;

// The picture of one frame and the device pixel its top-left lies on.
struct Frame {
    QImage picture;
    QPoint topLeft;
};

// The angle in [0, 360 / kSymmetry) whose picture stands for `degrees`.
double quantised(double degrees);

// The blades of `pointSize` in `color` at quantised(degrees), centred on
// `deviceCentre` (device pixels) at `ratio` device pixels per point. Null
// when the centre lies off the 1/64-pixel grid the sets are kept for.
Frame frame(qreal pointSize, const QColor& color, qreal ratio, QPointF deviceCentre, double degrees);

// Draws the blades around the painter's origin turned `degrees` clockwise:
// the drawing both the icon's exact frames and the pictures use.
void drawBlades(QPainter& painter, qreal pointSize, const QColor& color, double degrees);

// Bytes of the pictures held, and forgetting them all.
qsizetype bytesHeld();
void clear();

}  // namespace FanBladeFrames

}  // namespace kelvane
