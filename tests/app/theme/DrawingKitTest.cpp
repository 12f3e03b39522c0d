/*
 * Tests the theme drawing kit. It covers the continuous rounded rectangle and capsule shapes, a
 * border stroked wholly inside its rectangle, the soft shadow's cached image and its painting
 * whole or stretched, the painter-ratio lookup the caches use, and cached rounded cards. Shapes
 * are measured by sampling points. Shadows and cards are compared with a plain reference or with
 * direct drawing into same-sized images, mostly pixel for pixel. Ratios 1, 1.5 and 2 check that
 * cached pictures are made at the ratio of the device actually painted.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "theme/CachedShape.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {
namespace {

// Tests the centre of each cell of a 400 by 400 grid and scales the hit fraction by the box's
// area. For a 100 by 100 box each hit is worth 0.0625 square units, well inside the tolerances of
// 1 and 40 used below.
double sampledArea(const QPainterPath& path, const QRectF& bounds) {
    int inside = 0;
    constexpr int steps = 400;
    for (int j = 0; j < steps; ++j)
        for (int i = 0; i < steps; ++i)
            inside += path.contains(QPointF(bounds.left() + (i + 0.5) * bounds.width() / steps,
                                            bounds.top() + (j + 0.5) * bounds.height() / steps));
    return inside * bounds.width() * bounds.height() / (steps * steps);
}

TEST(ContinuousRoundedRect, EasesIntoItsCorners) {
    const QRectF rect(10, 20, 200, 120);
    const qreal radius = 30;
    const QPainterPath continuous = continuousRoundedRect(rect, radius);
    EXPECT_NEAR(continuous.boundingRect().left(), rect.left(), 1e-9);
    EXPECT_NEAR(continuous.boundingRect().bottom(), rect.bottom(), 1e-9);
    EXPECT_TRUE(continuous.contains(rect.center()));
    EXPECT_FALSE(continuous.contains(rect.topLeft() + QPointF(2, 2)));
    // Mirror-symmetric in both directions.
    for (QPointF p : {QPointF(14, 28), QPointF(40, 21), QPointF(20, 35), QPointF(12, 60)}) {
        // Reflects through both centre lines: (14, 28) becomes (10 + 210 - 14, 20 + 140 - 28) =
        // (206, 132).
        const QPointF mirrored(rect.left() + rect.right() - p.x(), rect.top() + rect.bottom() - p.y());
        EXPECT_EQ(continuous.contains(p), continuous.contains(mirrored)) << p.x() << "," << p.y();
    }
    // The corner starts curving before a circular one would and lies inside it.
    QPainterPath circular;
    circular.addRoundedRect(rect, radius, radius);
    // For the same radius, the continuous shape encloses less area than the circular one.
    EXPECT_LT(sampledArea(continuous, rect), sampledArea(circular, rect));
    // One radius along the top edge and 0.15 in, a circular corner has already reached the
    // straight edge, while the continuous one is still curving.
    EXPECT_FALSE(continuous.contains(QPointF(rect.left() + radius, rect.top() + 0.15)));
    EXPECT_TRUE(circular.contains(QPointF(rect.left() + radius, rect.top() + 0.15)));
    EXPECT_FALSE(continuous.contains(QPointF(rect.left() + 0.5, rect.top() + 26)));
    EXPECT_TRUE(circular.contains(QPointF(rect.left() + 0.5, rect.top() + 26)));
    // Further along, the edge is straight.
    EXPECT_TRUE(continuous.contains(QPointF(rect.left() + 1.6 * radius + 1, rect.top() + 0.2)));
}

TEST(ContinuousRoundedRect, LimitsOfTheRadius) {
    const QRectF square(0, 0, 100, 100);
    // No radius: the plain rectangle.
    EXPECT_NEAR(sampledArea(continuousRoundedRect(square, 0), square), 10000, 1);
    // A NaN radius also gives the full rectangle, with area 100 * 100 within one unit.
    EXPECT_NEAR(sampledArea(continuousRoundedRect(square, std::nan("")), square), 10000, 1);
    // A radius beyond half the side gives a circle.
    EXPECT_NEAR(sampledArea(continuousRoundedRect(square, 500), square), std::numbers::pi * 2500, 40);
    // A capsule is round at both ends and straight between.
    const QRectF pill(0, 0, 120, 30);
    // Points 0.3 in from the middle of the long top edge and of the round left end are inside. The
    // square corner at (2, 2) is outside.
    const QPainterPath capsulePath = capsule(pill);
    EXPECT_TRUE(capsulePath.contains(QPointF(60, 0.3)));
    EXPECT_TRUE(capsulePath.contains(QPointF(0.3, 15)));
    EXPECT_FALSE(capsulePath.contains(QPointF(2, 2)));
}

TEST(InsetBorder, StaysInsideTheShape) {
    QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Width 2 and radius 0 on x 10..90: the border fills pixels 10 and 11 on the left and 88
        // and 89 on the right, leaving 9, 12 and 90 empty.
        strokeInside(painter, QRectF(10, 10, 80, 40), 0, Qt::black, 2);
    }
    EXPECT_EQ(qAlpha(image.pixel(9, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(10, 30)), 255);
    EXPECT_EQ(qAlpha(image.pixel(11, 30)), 255);
    EXPECT_EQ(qAlpha(image.pixel(12, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(89, 30)), 255);
    EXPECT_EQ(qAlpha(image.pixel(90, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 9)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 10)), 255);
    // Square corners: miter joins fill the corner pixel.
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255);
}

TEST(SoftShadow, FadesOutwardAndIsMadeOnce) {
    const QColor color(0, 0, 0, 200);
    const QImage shadow = SoftShadow::image(QSizeF(60, 40), 10, 8, color);
    const qreal margin = SoftShadow::margin(8);
    // The image pads each side by the margin truncated to whole pixels.
    ASSERT_EQ(shadow.size(), QSize(60 + 2 * int(margin), 40 + 2 * int(margin)));
    const int cy = shadow.height() / 2;
    // Full under the middle of the shape, nothing at the far edge, falling steadily in between.
    EXPECT_NEAR(qAlpha(shadow.pixel(shadow.width() / 2, cy)), 200, 2);
    EXPECT_EQ(qAlpha(shadow.pixel(0, cy)), 0);
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    // Walking outward from 12 pixels inside the shape's edge to the image's edge, the alpha must
    // never rise.
    int previous = 256;
    for (int x = int(margin) + 12; x >= 0; --x) {
        const int alpha = qAlpha(shadow.pixel(x, cy));
        EXPECT_LE(alpha, previous) << x;
        previous = alpha;
    }
    // At the shape's own edge the shadow is about half of its 200 alpha.
    const int edge = qAlpha(shadow.pixel(int(margin), cy));
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 140);

    // The same arguments return an image sharing the cached one's data and add no cache entry. A
    // different colour gives a different image.
    const int cached = SoftShadow::cachedCount();
    EXPECT_EQ(SoftShadow::image(QSizeF(60, 40), 10, 8, color).cacheKey(), shadow.cacheKey());
    EXPECT_EQ(SoftShadow::cachedCount(), cached);
    EXPECT_NE(SoftShadow::image(QSizeF(60, 40), 10, 8, QColor(0, 0, 0, 100)).cacheKey(), shadow.cacheKey());
}

// The shadow as plainly made: the whole mask blurred by three box passes
// each way, every line in full, then tinted.
QImage plainShadow(QSizeF size, qreal cornerRadius, qreal blur, const QColor& color, qreal ratio) {
    const qreal m = SoftShadow::margin(blur);
    // The reference mask is in device pixels: shape plus margin on each side, times the ratio.
    QImage mask(((size + QSizeF(2 * m, 2 * m)) * ratio).toSize(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.fillPath(continuousRoundedRect(QRectF(QPointF(m, m), size), cornerRadius), Qt::black);
    }
    const int w = mask.width(), h = mask.height();
    std::vector<float> plane(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) plane[static_cast<std::size_t>(y * w + x)] = mask.constScanLine(y)[x];
    const qreal sigma = blur * ratio / 2;
    // sigma is half the blur in device pixels, and r is the box radius. Blur 8 at ratio 1 gives
    // sigma 4, sqrt(16.25) - 0.5 = 3.53, so r = 4 and the box is 9 pixels wide. Blur 0 gives r =
    // 0, and the passes leave the mask unchanged.
    const int r = static_cast<int>(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5));
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    // Each pass slides a box of width 2r + 1 along every row or column. The line is copied first
    // so that written values do not feed later samples, and positions outside the line count as 0.
    const auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> float& {
                return plane[static_cast<std::size_t>(horizontal ? l * w + i : i * w + l)];
            };
            std::vector<float> line(static_cast<std::size_t>(length));
            for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
            const auto sample = [&](int i) { return i < 0 || i >= length ? 0.0f : line[static_cast<std::size_t>(i)]; };
            float sum = 0;
            for (int i = -r; i <= r; ++i) sum += sample(i);
            for (int i = 0; i < length; ++i) {
                at(i) = sum * scale;
                // Moves the window one step: adds the sample entering at i + r + 1 and drops the
                // one leaving at i - r.
                sum += sample(i + r + 1) - sample(i - r);
            }
        }
    };
    // Three box passes each way approximate a Gaussian blur.
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float amount = plane[static_cast<std::size_t>(y * w + x)] / 255.0f;
            // Alpha is the mask's coverage times the colour's alpha, clamped to 0..255, and then
            // premultiplied for the image format.
            const int alpha = std::clamp(static_cast<int>(std::lround(amount * static_cast<float>(color.alpha()))), 0, 255);
            shadow.setPixel(x, y, qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha)));
        }
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

TEST(SoftShadow, IsTheWholeMaskBlurredThoughLongStraightMiddlesAreBlurredOnce) {
    const struct {
        QSizeF size;
        qreal radius, blur, ratio;
    } cases[] = {
        {{60, 40}, 10, 8, 1},    // too short to cut
        {{334, 480}, 14, 22, 1},  // the tour's panel
        {{306, 251}, 14, 20, 2},  // a glow at twice the pixels
        {{240.5, 90.25}, 6, 9, 1.5},
        {{400, 12}, 6, 1.5, 1},   // long one way only
        {{30, 300}, 0, 0, 2},     // no blur at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " blur " << c.blur << " at "
                                        << c.ratio);
        const QColor color(20, 90, 200, 190);
        // The kit's shadow must equal the reference exactly, including for fractional sizes, ratio
        // 1.5, a shape long in one direction only and no blur.
        EXPECT_EQ(SoftShadow::image(c.size, c.radius, c.blur, color, c.ratio),
                  plainShadow(c.size, c.radius, c.blur, color, c.ratio));
    }
}

// Drawn stretched at any height, the shadow is the one of the whole shape.
TEST(SoftShadow, StretchedIsTheWholeShapesShadow) {
    for (const qreal ratio : {1.0, 2.0})
        for (const qreal height : {130.0, 137.0, 420.0, 651.0}) {
            SCOPED_TRACE(testing::Message() << "height " << height << " at " << ratio);
            // The canvas is in device pixels at the ratio. The translucent grey fill and the 0.6
            // opacity make blending part of the comparison.
            QImage stretched(int(420 * ratio), int(800 * ratio), QImage::Format_ARGB32_Premultiplied);
            stretched.setDevicePixelRatio(ratio);
            stretched.fill(qRgba(30, 30, 30, 160));
            QImage whole = stretched.copy();
            const QRectF shape(40, 30, 334, height);
            const QColor color(0, 0, 0, 115);
            {
                QPainter painter(&stretched);
                painter.setOpacity(0.6);
                SoftShadow::paintStretched(painter, shape, 14, 22, color, QPointF(0, 8));
            }
            {
                QPainter painter(&whole);
                painter.setOpacity(0.6);
                SoftShadow::paint(painter, shape, 14, 22, color, QPointF(0, 8));
            }
            // Exact equality: stretching must reproduce every pixel of the whole shadow.
            EXPECT_EQ(stretched, whole);
        }
}

// Under an opaque shape painted afterwards the stretched shadow is not laid
// down, at whole ratios; once the shape is painted, every pixel is the one
// of the whole shadow.
TEST(SoftShadow, StretchedLeavesOutWhatAnOpaqueShapeCovers) {
    struct Case {
        qreal ratio;
        QRectF shape;
        bool cut;
    } cases[] = {
        {1, {40, 30, 334, 420}, true},   // the tour's panel
        {2, {40, 30, 334, 651}, true},
        {2, {60.5, 30, 300.75, 237}, true},  // a card of a fractional width
        {1, {10, 660, 200, 180}, true},  // running off the canvas
        {1.5, {40, 30, 334, 420}, false},  // no cut between whole pixels: laid down whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.width() << "x" << c.shape.height() << " at " << c.ratio);
        // The covered area is the shape inset 1 at the sides and 28 at top and bottom. The panel
        // 40, 30, 334 x 420 becomes 41, 58, 332 x 364.
        const QRectF covered = c.shape.adjusted(1, 28, -1, -28);
        QImage cut(int(420 * c.ratio), int(800 * c.ratio), QImage::Format_ARGB32_Premultiplied);
        cut.setDevicePixelRatio(c.ratio);
        cut.fill(qRgba(30, 30, 30, 160));
        QImage whole = cut.copy();
        const QColor color(0, 0, 0, 115);
        for (QImage* image : {&cut, &whole}) {
            QPainter painter(image);
            painter.setOpacity(0.6);
            // Only the cut image is given the covered area. The whole image gets an empty
            // rectangle and so lays the full shadow.
            SoftShadow::paintStretched(painter, c.shape, 14, 22, color, QPointF(0, 8),
                                       image == &cut ? covered : QRectF());
        }
        const QPoint middle = (covered.center() * c.ratio).toPoint();
        // At the covered middle the cut image keeps its background at whole ratios. At 1.5 the
        // shadow is laid there too.
        EXPECT_EQ(cut.pixel(middle) == qRgba(30, 30, 30, 160), c.cut);
        EXPECT_NE(whole.pixel(middle), qRgba(30, 30, 30, 160));
        for (QImage* image : {&cut, &whole}) {
            QPainter painter(image);
            painter.fillRect(covered, QColor(240, 240, 245));
        }
        // Once the opaque fill covers the area, both images match, so whatever was left out was
        // entirely hidden.
        EXPECT_EQ(cut, whole);
    }
}

TEST(SoftShadow, PaintsUnderTheShapeMovedByItsOffset) {
    QImage canvas(120, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // A shape at 30..90 by 20..60 with an opaque shadow pushed 10 down. The pixel 2 below the
        // shifted shape is darker than the one 12 above it.
        SoftShadow::paint(painter, QRectF(30, 20, 60, 40), 8, 6, QColor(0, 0, 0, 255), QPointF(0, 10));
    }
    EXPECT_NEAR(qAlpha(canvas.pixel(60, 50)), 255, 2);
    EXPECT_GT(qAlpha(canvas.pixel(60, 72)), qAlpha(canvas.pixel(60, 18)));
    EXPECT_EQ(qAlpha(canvas.pixel(2, 2)), 0);
}

// A widget that paints with one of the kit's cached drawings.
class Painted final : public QWidget {
public:
    // 60 by 40, so rendering at twice the pixels fills a 120 by 80 image.
    explicit Painted(std::function<void(QPainter&)> draw) : draw_(std::move(draw)) { resize(60, 40); }
    qreal ratioSeen = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Records the ratio the kit reads from this painter, checked after rendering.
        ratioSeen = paintingRatio(painter);
        draw_(painter);
    }

private:
    std::function<void(QPainter&)> draw_;
};

// A widget rendered into an image of twice its pixels paints through its own
// painter, whose device is the widget (ratio 1): the cached pictures must be
// made at the image's ratio, as if drawn on the image itself.
TEST(PaintingRatio, CachesTakeTheRatioOfWhatIsPaintedNotOfTheWidget) {
    const std::pair<const char*, std::function<void(QPainter&)>> cases[] = {
        {"shadow", [](QPainter& p) { SoftShadow::paint(p, QRectF(12, 10, 30, 18), 6, 4, QColor(0, 0, 0, 160)); }},
        {"stretched shadow",
         [](QPainter& p) { SoftShadow::paintStretched(p, QRectF(12, 4, 30, 32), 3, 2, QColor(0, 0, 0, 160)); }},
        {"rounded rect",
         [](QPainter& p) { paintCachedRoundedRect(p, QRectF(8, 6, 40, 26), 9, QColor(20, 90, 200, 140)); }},
    };
    for (const auto& [name, draw] : cases) {
        SCOPED_TRACE(name);
        Painted widget(draw);
        QImage rendered(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        rendered.setDevicePixelRatio(2);
        rendered.fill(Qt::transparent);
        // Renders through the widget's own painter into the ratio-2 image.
        widget.render(&rendered, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(widget.ratioSeen, 2);

        QImage direct(rendered.size(), QImage::Format_ARGB32_Premultiplied);
        direct.setDevicePixelRatio(2);
        direct.fill(Qt::transparent);
        {
            QPainter painter(&direct);
            draw(painter);
        }
        int differing = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QColor a = direct.pixelColor(x, y);
                const QColor b = rendered.pixelColor(x, y);
                // A pixel counts as differing only when alpha is more than 8 apart; fewer than 10
                // such pixels are allowed.
                differing += std::abs(a.alpha() - b.alpha()) > 8;
            }
        EXPECT_LT(differing, 10);
    }
}

// Each way of laying down a cached card gives what drawing the card directly
// gives, at both ratios, from a fresh picture and again from the cache.
struct CardCase {
    const char* name;
    QRectF rect;
    qreal radius;
    QColor fill;
    QColor border;
    qreal borderWidth;
    CardPlacement placement;
};

// The reference card: the outside colour only in the rectangle minus the rounded shape, that is
// the corners, then the fill, then the inside border, all at the placement's opacity.
void drawCardDirectly(QPainter& painter, const CardCase& card) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(card.placement.opacity);
    const QPainterPath rounded = continuousRoundedRect(card.rect, card.radius);
    if (card.placement.outside.isValid()) {
        QPainterPath whole;
        whole.addRect(card.rect);
        painter.fillPath(whole.subtracted(rounded), card.placement.outside);
    }
    painter.fillPath(rounded, card.fill);
    strokeInside(painter, card.rect, card.radius, card.border, card.borderWidth);
}

TEST(CachedRoundedRect, LaysDownWhatDrawingTheCardDirectlyWould) {
    const QColor clear(Qt::transparent);
    const CardCase cases[] = {
        {"filled", QRectF(6, 5, 44, 30), 9, QColor(20, 90, 200, 140), {}, 0, {}},
        {"filled and bordered", QRectF(6, 5, 44, 30), 11, QColor(240, 240, 240, 200), QColor(0, 0, 0, 60), 0.8, {}},
        {"at a fraction of a point", QRectF(6.4, 5.7, 43.3, 29.5), 9, QColor(30, 160, 90, 120), QColor(0, 0, 0, 90),
         0.8, {.subPixel = true}},
        {"clear middle, corners in the outside colour", QRectF(4.5, 3.25, 48, 32), 10, clear, QColor(0, 0, 0, 70), 0.8,
         {.subPixel = true, .outside = QColor(236, 236, 236)}},
        {"outline only, faded", QRectF(4, 3, 52, 36), 12, clear, QColor(255, 255, 255, 110), 2, {.opacity = 0.6}},
        {"outline wider than its corners", QRectF(4, 3, 52, 36), 1.5, clear, QColor(200, 40, 40), 4,
         {.opacity = 0.35}},
    };
    for (const qreal ratio : {1.0, 2.0}) {
        for (const CardCase& card : cases) {
            SCOPED_TRACE(testing::Message() << card.name << " at ratio " << ratio);
            const auto image = [&](const std::function<void(QPainter&)>& draw) {
                QImage picture(QSize(60, 42) * ratio, QImage::Format_ARGB32_Premultiplied);
                picture.setDevicePixelRatio(ratio);
                picture.fill(Qt::transparent);
                QPainter painter(&picture);
                draw(painter);
                return picture;
            };
            const QImage direct = image([&](QPainter& p) { drawCardDirectly(p, card); });
            // Guards against an empty direct drawing, which would make the comparison pass
            // trivially.
            ASSERT_GT(std::count_if(reinterpret_cast<const QRgb*>(direct.constBits()),
                                    reinterpret_cast<const QRgb*>(direct.constBits()) + direct.width() * direct.height(),
                                    [](QRgb pixel) { return qAlpha(pixel) > 0; }),
                      0);
            const auto cached = [&](QPainter& p) {
                paintCachedRoundedRect(p, card.rect, card.radius, card.fill, card.border, card.borderWidth,
                                       card.placement);
            };
            // Fading a finished picture rounds once more than fading each
            // fill: one level either way.
            const int tolerance = card.placement.opacity < 1 ? 1 : 0;
            // The second pass repeats the same arguments, so the card comes from the cache.
            for (const char* pass : {"fresh", "from the cache"}) {
                SCOPED_TRACE(pass);
                const QImage laid = image(cached);
                // The picture holds the card's whole points: what antialiasing
                // spills past them is not part of it.
                const QRectF& r = card.rect;
                // Floors and ceils the card's points before scaling. 6.4, 5.7, 43.3 x 29.5 at
                // ratio 2 gives pixels 12..99 across (right 49.7 ceils to 50) and 10..71 down
                // (bottom 35.2 ceils to 36).
                const QRect held(QPoint(static_cast<int>(std::floor(r.left()) * ratio),
                                        static_cast<int>(std::floor(r.top()) * ratio)),
                                 QPoint(static_cast<int>(std::ceil(r.right()) * ratio) - 1,
                                        static_cast<int>(std::ceil(r.bottom()) * ratio) - 1));
                int differing = 0;
                for (int y = held.top(); y <= held.bottom(); ++y) {
                    const QRgb* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
                    const QRgb* b = reinterpret_cast<const QRgb*>(laid.constScanLine(y));
                    for (int x = held.left(); x <= held.right(); ++x)
                        differing += std::abs(qAlpha(a[x]) - qAlpha(b[x])) > tolerance ||
                                     std::abs(qRed(a[x]) - qRed(b[x])) > tolerance ||
                                     std::abs(qGreen(a[x]) - qGreen(b[x])) > tolerance ||
                                     std::abs(qBlue(a[x]) - qBlue(b[x])) > tolerance;
                }
                // Inside the held pixels every channel must agree within the tolerance.
                EXPECT_EQ(differing, 0);
            }
        }
    }
}

}  // namespace
}  // namespace kelvane
