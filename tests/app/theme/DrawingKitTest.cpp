#include <cmath>
#include <functional>
#include <numbers>

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "theme/CachedShape.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {
namespace {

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
        const QPointF mirrored(rect.left() + rect.right() - p.x(), rect.top() + rect.bottom() - p.y());
        EXPECT_EQ(continuous.contains(p), continuous.contains(mirrored)) << p.x() << "," << p.y();
    }
    // The corner starts curving before a circular one would and lies inside it.
    QPainterPath circular;
    circular.addRoundedRect(rect, radius, radius);
    EXPECT_LT(sampledArea(continuous, rect), sampledArea(circular, rect));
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
    EXPECT_NEAR(sampledArea(continuousRoundedRect(square, std::nan("")), square), 10000, 1);
    // A radius beyond half the side gives a circle.
    EXPECT_NEAR(sampledArea(continuousRoundedRect(square, 500), square), std::numbers::pi * 2500, 40);
    // A capsule is round at both ends and straight between.
    const QRectF pill(0, 0, 120, 30);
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
    ASSERT_EQ(shadow.size(), QSize(60 + 2 * int(margin), 40 + 2 * int(margin)));
    const int cy = shadow.height() / 2;
    // Full under the middle of the shape, nothing at the far edge, falling steadily in between.
    EXPECT_NEAR(qAlpha(shadow.pixel(shadow.width() / 2, cy)), 200, 2);
    EXPECT_EQ(qAlpha(shadow.pixel(0, cy)), 0);
    EXPECT_EQ(qAlpha(shadow.pixel(0, 0)), 0);
    int previous = 256;
    for (int x = int(margin) + 12; x >= 0; --x) {
        const int alpha = qAlpha(shadow.pixel(x, cy));
        EXPECT_LE(alpha, previous) << x;
        previous = alpha;
    }
    const int edge = qAlpha(shadow.pixel(int(margin), cy));
    EXPECT_GT(edge, 60);
    EXPECT_LT(edge, 140);

    const int cached = SoftShadow::cachedCount();
    EXPECT_EQ(SoftShadow::image(QSizeF(60, 40), 10, 8, color).cacheKey(), shadow.cacheKey());
    EXPECT_EQ(SoftShadow::cachedCount(), cached);
    EXPECT_NE(SoftShadow::image(QSizeF(60, 40), 10, 8, QColor(0, 0, 0, 100)).cacheKey(), shadow.cacheKey());
}

TEST(SoftShadow, PaintsUnderTheShapeMovedByItsOffset) {
    QImage canvas(120, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        SoftShadow::paint(painter, QRectF(30, 20, 60, 40), 8, 6, QColor(0, 0, 0, 255), QPointF(0, 10));
    }
    EXPECT_NEAR(qAlpha(canvas.pixel(60, 50)), 255, 2);
    EXPECT_GT(qAlpha(canvas.pixel(60, 72)), qAlpha(canvas.pixel(60, 18)));
    EXPECT_EQ(qAlpha(canvas.pixel(2, 2)), 0);
}

// A widget that paints with one of the kit's cached drawings.
class Painted final : public QWidget {
public:
    explicit Painted(std::function<void(QPainter&)> draw) : draw_(std::move(draw)) { resize(60, 40); }
    qreal ratioSeen = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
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
                differing += std::abs(a.alpha() - b.alpha()) > 8;
            }
        EXPECT_LT(differing, 10);
    }
}

}  // namespace
}  // namespace kelvane
