#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QBackingStore>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "theme/FanBladeFrames.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/Symbols.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

// The blades drawn straight at `degrees`, centred on `centre` (device pixels)
// of an image of `size` filled with `under`.
QImage drawnBlades(QSize size, QPointF centre, qreal pointSize, const QColor& color, qreal ratio, double degrees,
                   const QColor& under = Qt::transparent) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(under);
    QPainter painter(&image);
    painter.translate(centre);
    painter.scale(ratio, ratio);
    FanBladeFrames::drawBlades(painter, pointSize, color, degrees);
    return image;
}

int inkIn(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y)) > 128;
    return ink;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

class FanBladeFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Symbols::fontAvailable()) GTEST_SKIP() << "the icon font is not installed";
        FanBladeFrames::clear();
    }
    void TearDown() override { FanBladeFrames::clear(); }
};

TEST_F(FanBladeFramesTest, AngleFallsOnTheNearestWholeDegreeOfAQuarterTurn) {
    const struct {
        double degrees, picture;
    } cases[] = {{0, 0},     {0.4, 0},    {0.6, 1},   {37.3, 37}, {89.4, 89},
                 {89.6, 0},  {250.2, 70}, {359.7, 0}, {-1, 89},   {720 + 45, 45}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(FanBladeFrames::quantised(c.degrees), c.picture) << c.degrees;
}

// Each case follows one that shares all but one of size, colour, ratio,
// centre and angle with it: a picture kept for the wrong one shows.
TEST_F(FanBladeFramesTest, EachPictureIsTheExactDrawingAtItsAngle) {
    const struct {
        qreal pointSize;
        QColor color;
        qreal ratio;
        QPointF centre;
        double degrees;
    } cases[] = {
        {14, QColor(255, 45, 85), 1, {8.5, 8.5}, 37.3},
        {14, QColor(255, 45, 85), 1, {8.5, 8.5}, 38.2},   // the next step
        {14, QColor(255, 45, 85), 1, {8.5, 8.5}, 36.9},   // the same step
        {14, QColor(52, 199, 89), 1, {8.5, 8.5}, 37.3},   // another colour
        {14, QColor(52, 199, 89, 120), 1, {8.5, 8.5}, 37.3},  // translucent
        {20, QColor(52, 199, 89), 1, {8.5, 8.5}, 37.3},   // another size
        {20, QColor(52, 199, 89), 2, {8.5, 8.5}, 37.3},   // another ratio
        {20, QColor(52, 199, 89), 2, {20, 20}, 37.3},     // centred on a pixel corner
        {20, QColor(52, 199, 89), 2, {120, 77}, 37.3},    // elsewhere: only the place moves
        {20, QColor(52, 199, 89), 1.25, {12.5, 12.5}, 37.3},
        {14, QColor(255, 45, 85), 1, {8.5, 8.5}, 37.3},   // the first again
    };
    for (const auto& c : cases) {
        const auto frame = FanBladeFrames::frame(c.pointSize, c.color, c.ratio, c.centre, c.degrees);
        ASSERT_FALSE(frame.picture.isNull()) << c.pointSize << " " << c.ratio << " " << c.degrees;
        EXPECT_GT(inkIn(frame.picture), c.pointSize * c.ratio * c.ratio / 2) << c.pointSize << " " << c.ratio;
        const QImage exact = drawnBlades(frame.picture.size(), c.centre - QPointF(frame.topLeft), c.pointSize, c.color,
                                         c.ratio, FanBladeFrames::quantised(c.degrees));
        EXPECT_EQ(frame.picture, exact) << c.pointSize << " " << c.color.name(QColor::HexArgb).toStdString() << " "
                                        << c.ratio << " " << c.degrees;
        // The blades reach no edge of the picture.
        const QImage& p = frame.picture;
        for (int i = 0; i < p.width(); ++i)
            ASSERT_TRUE(qAlpha(p.pixel(i, 0)) == 0 && qAlpha(p.pixel(i, p.height() - 1)) == 0 &&
                        qAlpha(p.pixel(0, i)) == 0 && qAlpha(p.pixel(p.width() - 1, i)) == 0)
                << c.pointSize << " " << c.ratio;
    }
    // The steps differ: a picture of the wrong step would show.
    const auto a = FanBladeFrames::frame(14, Qt::black, 1, {8.5, 8.5}, 37);
    const auto b = FanBladeFrames::frame(14, Qt::black, 1, {8.5, 8.5}, 38);
    EXPECT_NE(a.picture, b.picture);
}

// What the pictures of one quarter stand for.
TEST_F(FanBladeFramesTest, AQuarterTurnLooksAlmostTheSame) {
    const auto sumOfDifferences = [](const QImage& a, const QImage& b) {
        long sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) sum += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
        return sum;
    };
    for (const double degrees : {100.0, 190.0, 280.0}) {
        const auto frame = FanBladeFrames::frame(28, Qt::black, 2, {30, 30}, degrees);
        const QPointF centre = QPointF(30, 30) - QPointF(frame.topLeft);
        const QImage exact = drawnBlades(frame.picture.size(), centre, 28, Qt::black, 2, degrees);
        const QImage eighthOff = drawnBlades(frame.picture.size(), centre, 28, Qt::black, 2, degrees + 45);
        // An edge pixel here and there differs, by well under a whole pixel.
        EXPECT_LE(largestDifference(frame.picture, exact), 128) << degrees;
        EXPECT_LT(sumOfDifferences(frame.picture, exact) * 20, sumOfDifferences(frame.picture, eighthOff))
            << degrees;
    }
}

TEST_F(FanBladeFramesTest, ACentreOffTheGridHasNoPicture) {
    EXPECT_TRUE(FanBladeFrames::frame(14, Qt::black, 1, {8.3, 8.5}, 20).picture.isNull());
    EXPECT_TRUE(FanBladeFrames::frame(14, Qt::black, 1, {8.5, 8.5}, std::nan("")).picture.isNull());
    EXPECT_EQ(FanBladeFrames::bytesHeld(), 0);
}

TEST_F(FanBladeFramesTest, HeldPicturesStayWithinTheirBound) {
    const auto fill = [](const QColor& color) {
        for (int degree = 0; degree < FanBladeFrames::kFramesPerSet; ++degree) FanBladeFrames::frame(20, color, 2, {20, 20}, degree);
    };
    fill(QColor(1, 0, 0));
    const qsizetype oneSet = FanBladeFrames::bytesHeld();
    EXPECT_GT(oneSet, FanBladeFrames::kFramesPerSet * 40 * 40 * 4);
    EXPECT_LT(oneSet, FanBladeFrames::kMaxBytes / 4);
    for (int shade = 2; shade < 20; ++shade) {
        fill(QColor(shade, 0, 0));
        ASSERT_LE(FanBladeFrames::bytesHeld(), FanBladeFrames::kMaxBytes) << shade;
    }
    EXPECT_GT(FanBladeFrames::bytesHeld(), FanBladeFrames::kMaxBytes - oneSet);
    // The first set was let go; its pictures are drawn again, rightly.
    const auto again = FanBladeFrames::frame(20, QColor(1, 0, 0), 2, {20, 20}, 50);
    EXPECT_EQ(again.picture, drawnBlades(again.picture.size(), QPointF(20, 20) - QPointF(again.topLeft), 20,
                                         QColor(1, 0, 0), 2, 50));
    FanBladeFrames::clear();
    EXPECT_EQ(FanBladeFrames::bytesHeld(), 0);
}

// A surface of one colour.
class PlainSurface : public QWidget {
public:
    QColor colour = QColor(40, 90, 200);

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// The icon's pixels as the window shows them, from its backing store.
QImage shownIcon(QWidget& icon) {
    auto* store = static_cast<QImage*>(icon.backingStore()->paintDevice());
    const qreal ratio = icon.devicePixelRatioF();
    const QRect device(icon.mapTo(icon.window(), QPoint(0, 0)) * ratio, icon.size() * ratio);
    return store->copy(device).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(FanBladeFramesTest, TurningFramesInTheWindowUseThePicturesAndHeldOnesTheExactAngle) {
    PlainSurface surface;
    surface.resize(80, 60);
    const QColor colour(255, 214, 10);
    auto* icon = new SpinningFanIcon(3000, colour, 20, true, &surface);
    icon->setGeometry(20, 10, 30, 30);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    QCoreApplication::processEvents();
    const qreal ratio = icon->devicePixelRatioF();
    const QSize device = icon->size() * ratio;
    const QPointF centre(device.width() / 2.0, device.height() / 2.0);

    // The same picture over a plain ground as the window lays it down.
    const auto overSurface = [&](const QImage& blades) {
        QImage expected(device, QImage::Format_ARGB32_Premultiplied);
        expected.fill(surface.colour);
        QPainter(&expected).drawImage(0, 0, blades);
        return expected;
    };
    for (int time = 16; time < 400; time += 37) {
        icon->spinAnimation()->setCurrentTime(time);
        // The turn goes on ticking: until a pass of events leaves the angle
        // as it was, a tick may have come after the frame that was painted.
        double angle = icon->rotationAngle();
        for (int pass = 0; pass < 20; ++pass) {
            QCoreApplication::processEvents();
            const double now = icon->rotationAngle();
            if (now == angle) break;
            angle = now;
        }
        ASSERT_GT(angle, 0);
        EXPECT_EQ(shownIcon(*icon),
                  overSurface(drawnBlades(device, centre, 20, colour, ratio, FanBladeFrames::quantised(angle))))
            << angle;
    }
    EXPECT_GE(icon->framesFromPictures(), 10);
    EXPECT_GT(FanBladeFrames::bytesHeld(), 0);

    // Held, as the gallery holds a turn: the exact angle, drawn over the ground.
    icon->spinAnimation()->setCurrentTime(122);
    icon->spinAnimation()->pause();
    const double held = icon->rotationAngle();
    ASSERT_NE(FanBladeFrames::quantised(held), held);
    const int fromPictures = icon->framesFromPictures();
    icon->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(icon->framesFromPictures(), fromPictures);
    EXPECT_EQ(shownIcon(*icon), drawnBlades(device, centre, 20, colour, ratio, held, surface.colour));
    // A grab of a turning icon draws the exact angle too.
    icon->spinAnimation()->resume();
    icon->spinAnimation()->setCurrentTime(122);
    EXPECT_EQ(icon->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              drawnBlades(device, centre, 20, colour, ratio, held));
    EXPECT_EQ(icon->framesFromPictures(), fromPictures);
}

}  // namespace
}  // namespace kelvane
