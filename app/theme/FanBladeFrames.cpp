/*
 * Keeps pre-drawn pictures of the fan-blade symbol so a turning icon can lay down a picture
 * instead of drawing the outline each frame. Pictures are grouped in sets, one for each point
 * size, colour, device pixel ratio and placement of the centre within a device pixel, held in a
 * list with the most lately used set first. frame() turns the centre into a whole pixel plus a
 * phase in 64ths and finds or creates the matching set, moving it to the front. It then snaps the
 * angle to a slot within one quarter turn and draws that slot through drawBlades the first time it
 * is asked for. Each new picture's bytes are added to its set and to the running total, then trim
 * drops sets from the back while the total exceeds kMaxBytes.
 */
#include "theme/FanBladeFrames.hpp"

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "theme/Symbols.hpp"

namespace kelvane::FanBladeFrames {

namespace {

constexpr const char* kSymbol = "fanblades.fill";
constexpr QFont::Weight kWeight = QFont::DemiBold;
// The centre's place within a device pixel, in these fractions.
constexpr int kPhaseSteps = 64;

// A set is keyed by its first four fields, compared exactly; frames starts with kFramesPerSet null
// slots filled one by one, and bytes sums the filled ones so trim can subtract a whole set at
// once.
struct Set {
    qreal pointSize;
    quint64 color;  // all of QColor's precision
    qreal ratio;
    QPoint phase;
    int half;  // device pixels from the centre's pixel to the picture's edge
    std::vector<QImage> frames;
    qsizetype bytes = 0;
};

// Most lately used first.
std::list<Set>& sets() {
    // Built on first use; list nodes never move in memory, so a Set reference stays valid while
    // other sets are added or spliced.
    static std::list<Set> held;
    return held;
}

qsizetype& totalBytes() {
    static qsizetype total = 0;
    return total;
}

// How far the blades reach from their centre at any angle, in points: the
// outline's control points bound it, the pen's half width and a pixel of
// antialiasing added in the picture.
qreal reach(qreal pointSize) {
    // Control points count as well as end points: a curve lies within the hull of its control
    // points, so the farthest element bounds the outline at every angle.
    const QPainterPath outline = Symbols::path(kSymbol, pointSize);
    qreal farthest = 0;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element element = outline.elementAt(i);
        farthest = std::max(farthest, std::hypot(element.x, element.y));
    }
    return farthest + pointSize * 0.04 / 2;  // DemiBold's stroke, as Symbols draws it
}

Set& setFor(qreal pointSize, quint64 color, qreal ratio, QPoint phase) {
    std::list<Set>& held = sets();
    auto it = std::find_if(held.begin(), held.end(), [&](const Set& set) {
        // Exact floating-point equality: a size or ratio that differs in any bit gets a set of its
        // own.
        return set.pointSize == pointSize && set.color == color && set.ratio == ratio && set.phase == phase;
    });
    if (it == held.end()) {
        // The two extra pixels leave room for the phase offset of under one pixel and the
        // antialiasing; e.g. a reach of 7.3 points at ratio 2 gives ceil(14.6) + 2 = 17, a picture
        // 35 pixels square.
        const int half = static_cast<int>(std::ceil(reach(pointSize) * ratio)) + 2;
        held.push_front(Set{pointSize, color, ratio, phase, half, std::vector<QImage>(kFramesPerSet), 0});
    } else if (it != held.begin()) {
        // splice relinks the node without copying its pictures, so the found set becomes the front
        // one that trim spares.
        held.splice(held.begin(), held, it);
    }
    return held.front();
}

void trim() {
    std::list<Set>& held = sets();
    // Stops at one set even when that set alone exceeds the limit, so the set just drawn into is
    // never freed.
    while (totalBytes() > kMaxBytes && held.size() > 1) {
        totalBytes() -= held.back().bytes;
        held.pop_back();
    }
}

}  // namespace

double quantised(double degrees) {
    const long long steps = std::llround(degrees * kStepsPerDegree);
    // Wraps into [0, kFramesPerSet) for negative steps as well: −1 degree gives −1 % 90 = −1, then
    // (−1 + 90) % 90 = 89, and 450.4 degrees rounds to 450, which gives 0.
    const long long index = ((steps % kFramesPerSet) + kFramesPerSet) % kFramesPerSet;
    return static_cast<double>(index) / kStepsPerDegree;
}

void drawBlades(QPainter& painter, qreal pointSize, const QColor& color, double degrees) {
    painter.save();
    // Rotating before drawing turns the symbol about the painter's origin; save and restore hand
    // the caller's transform back unchanged.
    painter.rotate(degrees);
    Symbols::draw(painter, kSymbol, QPointF(0, 0), pointSize, color, kWeight);
    painter.restore();
}

Frame frame(qreal pointSize, const QColor& color, qreal ratio, QPointF deviceCentre, double degrees) {
    // Infinite or NaN angles and centres, and ratios that are zero, negative or NaN, give a null
    // Frame before anything is looked up.
    if (!std::isfinite(degrees) || !std::isfinite(deviceCentre.x()) || !std::isfinite(deviceCentre.y()) ||
        !(ratio > 0))
        return {};
    const QPointF whole(std::floor(deviceCentre.x()), std::floor(deviceCentre.y()));
    // E.g. a centre at (10.5, 20.25) gives whole (10, 20) and fraction (32, 16); a centre at 10.3
    // gives 19.2, which is not whole, so the check below returns null.
    const QPointF fraction = (deviceCentre - whole) * kPhaseSteps;
    const QPoint phase(static_cast<int>(fraction.x()), static_cast<int>(fraction.y()));
    if (fraction != QPointF(phase)) return {};
    Set& set = setFor(pointSize, quint64(color.rgba64()), ratio, phase);
    const double angle = quantised(degrees);
    // The index is the quantised angle times kStepsPerDegree, always within the frames vector.
    QImage& picture = set.frames[static_cast<std::size_t>(std::lround(angle * kStepsPerDegree))];
    if (picture.isNull()) {
        const int side = 2 * set.half + 1;
        picture = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        // Places the blades' centre at pixel `half` plus the phase in the picture, so a picture
        // laid down at whole − half puts the centre on deviceCentre exactly.
        painter.translate(QPointF(set.half, set.half) + QPointF(phase) / kPhaseSteps);
        painter.scale(ratio, ratio);
        drawBlades(painter, pointSize, color, angle);
        painter.end();
        set.bytes += picture.sizeInBytes();
        totalBytes() += picture.sizeInBytes();
        trim();  // never the set in use, the first
    }
    // With whole (10, 20) and half 17, the picture's top-left lies on device pixel (−7, 3).
    return {picture, whole.toPoint() - QPoint(set.half, set.half)};
}

qsizetype bytesHeld() {
    return totalBytes();
}

void clear() {
    sets().clear();
    totalBytes() = 0;
}

}  // namespace kelvane::FanBladeFrames
