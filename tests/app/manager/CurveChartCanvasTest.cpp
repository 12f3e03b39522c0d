// The curve chart on its own, with an owner that feeds every report back as
// the curve editor does: where things lie, which point a press picks, how a
// drag moves and snaps it, what is reported when, and what is drawn.
#include <algorithm>
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QHideEvent>

#include "ManagerTestSupport.hpp"
#include "manager/CurveChartCanvas.hpp"
#include "support/Readings.hpp"
#include "theme/AppearanceSurface.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane::test {
namespace {

using Chart = CurveChartCanvas;
// A chart of 440 x 165: a plot 398 wide from x 30 and 135 high from y 10.
const QSize kSize(440, 165);

struct Report {
    std::vector<CurvePoint> points;
    bool ended;
};

// The chart, on a window of its own, with an owner that records each report
// and, unless told not to, feeds the points back as the chart's input.
struct Owner {
    explicit Owner(std::vector<CurvePoint> points, double currentTemp = 55, double failsafe = 92)
        : window(std::make_unique<QWidget>()),
          chart(*new Chart(
              [this](const std::vector<CurvePoint>& reported, bool ended) {
                  reports.push_back({reported, ended});
                  if (!feedBack) return;
                  Chart::Input in = chart.input();
                  in.points = reported;
                  chart.setInput(in);
              },
              window.get())) {
        Chart::Input in;
        in.points = std::move(points);
        in.currentTemp = currentTemp;
        in.failsafeTempC = failsafe;
        in.minRPM = 1200;
        in.maxRPM = 6000;
        in.accent = QColor(217, 87, 128);
        chart.setInput(in);
        window->resize(kSize);
        chart.setGeometry(QRect(QPoint(0, 0), kSize));
    }

    const std::vector<CurvePoint>& points() const { return chart.input().points; }
    Chart::Geometry g() const { return chart.chartGeometry(); }
    void show() {
        window->show();
        settle();
    }
    QImage grab() {
        settle();
        QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(1);
        return image;
    }

    std::unique_ptr<QWidget> window;
    Chart& chart;
    std::vector<Report> reports;
    bool feedBack = true;
};

TEST(CurveChartGeometry, AxesInsetsAndPinning) {
    const Chart::Geometry g{QSizeF(kSize)};
    EXPECT_DOUBLE_EQ(g.plotWidth(), 398);
    EXPECT_DOUBLE_EQ(g.plotHeight(), 135);
    EXPECT_DOUBLE_EQ(g.x(30), 30);
    EXPECT_DOUBLE_EQ(g.x(100), 428);
    EXPECT_DOUBLE_EQ(g.x(65), 229);
    EXPECT_DOUBLE_EQ(g.y(1), 10);
    EXPECT_DOUBLE_EQ(g.y(0), 145);
    // Outside the axis and the fraction range, positions are pinned to the plot's edges.
    EXPECT_DOUBLE_EQ(g.x(12), 30);
    EXPECT_DOUBLE_EQ(g.x(140), 428);
    EXPECT_DOUBLE_EQ(g.y(1.4), 10);
    EXPECT_DOUBLE_EQ(g.y(-0.3), 145);
    EXPECT_DOUBLE_EQ(g.x(nan), 30);

    // A view smaller than its insets gets a plot of one point.
    const Chart::Geometry tiny{QSizeF(20, 20)};
    EXPECT_DOUBLE_EQ(tiny.plotWidth(), 1);
    EXPECT_DOUBLE_EQ(tiny.plotHeight(), 1);
}

TEST(CurveChartGeometry, DragTargetsSnapAndStopAt98) {
    const Chart::Geometry g{QSizeF(kSize)};
    struct Case {
        double pointerX;
        double temperature;
    };
    const Case temperatures[] = {
        {-80, 30}, {30, 30}, {31, 30}, {229, 65}, {234, 66}, {427, 98}, {428, 98}, {900, 98},
    };
    for (const Case& c : temperatures) EXPECT_DOUBLE_EQ(g.dragTemperature(c.pointerX), c.temperature) << c.pointerX;
    struct FractionCase {
        double pointerY;
        double fraction;
    };
    const FractionCase fractions[] = {
        {-40, 1}, {10, 1}, {77.5, 0.5}, {80.5, 0.48}, {145, 0}, {200, 0},
        // 0.01 of the plot above the bottom is half a step: it rounds away from zero.
        {145 - 1.35, 0.02},
    };
    for (const FractionCase& c : fractions) EXPECT_NEAR(g.dragFraction(c.pointerY), c.fraction, 1e-12) << c.pointerY;
}

TEST(CurveChartPicking, WithinTwentyTwoPointsTheNearestAndTheLaterOfEquals) {
    const Chart::Geometry g{QSizeF(kSize)};
    const CurvePoint middle = point(65, 0.5);  // at (229, 77.5)
    EXPECT_EQ(Chart::pick({middle}, g, QPointF(251, 77.5)), middle.id);        // exactly 22 away
    EXPECT_EQ(Chart::pick({middle}, g, QPointF(229, 77.5 - 22)), middle.id);
    EXPECT_FALSE(Chart::pick({middle}, g, QPointF(251.01, 77.5)));
    EXPECT_FALSE(Chart::pick({}, g, QPointF(229, 77.5)));

    const CurvePoint lower = point(65, 0.4);  // at (229, 91)
    const CurvePoint upper = point(65, 0.6);  // at (229, 64)
    const QPointF between(229, 77.5);         // 13.5 from each
    EXPECT_EQ(Chart::pick({lower, upper}, g, between), upper.id);
    EXPECT_EQ(Chart::pick({upper, lower}, g, between), lower.id);
    // The nearest wins over an earlier one in range.
    EXPECT_EQ(Chart::pick({lower, upper}, g, QPointF(229, 70)), upper.id);
    EXPECT_EQ(Chart::pick({upper, lower}, g, QPointF(229, 85)), lower.id);

    // Distance is measured to where a point is drawn: pinned at the plot's corner.
    const CurvePoint outside = point(130, 1.7);
    EXPECT_EQ(Chart::pick({outside}, g, QPointF(428 - 10, 10 + 10)), outside.id);
}

TEST(CurveChartDrag, APressMovesThePointAtOnceSnapped) {
    Owner owner({point(48, 0.2), point(65, 0.5), point(82, 1.0)});
    const Uuid picked = owner.points()[1].id;
    press(owner.chart, QPointF(234, 80.5));
    ASSERT_EQ(owner.chart.draggingPointID(), picked);
    ASSERT_EQ(owner.reports.size(), 1u);
    EXPECT_FALSE(owner.reports[0].ended);
    EXPECT_DOUBLE_EQ(owner.points()[1].temperature, 66);
    EXPECT_DOUBLE_EQ(owner.points()[1].speedPercent, 0.48);
    EXPECT_EQ(owner.chart.shownReadout(), QStringLiteral("66°C · 48% · 3504 RPM"));
    EXPECT_EQ(owner.chart.readoutRect().topLeft(), QPointF(36, 14));

    // Past the plot's edges: 98 °C at the right (not 100), 30 at the left, 1 above, 0 below.
    moveTo(owner.chart, QPointF(900, -60));
    EXPECT_DOUBLE_EQ(owner.points()[1].temperature, 98);
    EXPECT_DOUBLE_EQ(owner.points()[1].speedPercent, 1);
    moveTo(owner.chart, QPointF(-60, 400));
    EXPECT_DOUBLE_EQ(owner.points()[1].temperature, 30);
    EXPECT_DOUBLE_EQ(owner.points()[1].speedPercent, 0);
    release(owner.chart, QPointF(-60, 400));
    EXPECT_FALSE(owner.chart.draggingPointID());
    EXPECT_TRUE(owner.chart.shownReadout().isEmpty());
}

TEST(CurveChartDrag, ReportsKeepTheOwnersOrderUntilTheEndSortsThemStably) {
    const CurvePoint a = point(40, 0.2), b = point(60, 0.4), c = point(60, 0.7), d = point(80, 0.9);
    struct Case {
        const char* name;
        CurvePoint moved;
        std::vector<double> path;  // temperatures the pointer passes, the last one where it lets go
        std::vector<Uuid> sorted;
    };
    const Case cases[] = {
        // a passes b and c and comes to rest on their temperature: the three
        // at 60 °C keep their order (a before b and c).
        {"onto its neighbours", a, {75, 60}, {a.id, b.id, c.id, d.id}},
        // The last point ends below the first: only the sort puts it first.
        {"below the first", d, {50, 35}, {d.id, a.id, b.id, c.id}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Owner owner({a, b, c, d});
        const Chart::Geometry g = owner.g();
        const std::size_t place = static_cast<std::size_t>(
            std::find_if(owner.points().begin(), owner.points().end(),
                         [&](const CurvePoint& p) { return p.id == test.moved.id; }) -
            owner.points().begin());
        press(owner.chart, g.at(test.moved));
        for (double temperature : test.path) moveTo(owner.chart, QPointF(g.x(temperature), g.y(0.5)));
        ASSERT_GE(owner.reports.size(), test.path.size() + 1);
        for (const Report& report : owner.reports) {
            EXPECT_FALSE(report.ended);
            ASSERT_EQ(report.points.size(), 4u);
            EXPECT_EQ(report.points[place].id, test.moved.id);  // never re-sorted mid-drag
        }
        release(owner.chart, QPointF(g.x(test.path.back()), g.y(0.5)));
        const Report& last = owner.reports.back();
        EXPECT_TRUE(last.ended);
        std::vector<Uuid> order;
        for (const CurvePoint& p : last.points) order.push_back(p.id);
        EXPECT_EQ(order, test.sorted);
        for (const CurvePoint& p : last.points) {
            if (p.id == test.moved.id) {
                EXPECT_DOUBLE_EQ(p.temperature, test.path.back());
            }
        }
    }
}

TEST(CurveChartDrag, APressBesideThePointsPicksOneUpOnTheWay) {
    Owner owner({point(48, 0.2), point(82, 1.0)});
    const Chart::Geometry g = owner.g();
    press(owner.chart, QPointF(g.x(65), g.y(0.5)));
    EXPECT_FALSE(owner.chart.draggingPointID());
    EXPECT_TRUE(owner.reports.empty());
    moveTo(owner.chart, g.at(owner.points()[0]) + QPointF(3, 0));
    EXPECT_EQ(owner.chart.draggingPointID(), owner.points()[0].id);
    ASSERT_EQ(owner.reports.size(), 1u);
    release(owner.chart, QPointF(0, 0));
    ASSERT_EQ(owner.reports.size(), 2u);
    EXPECT_TRUE(owner.reports.back().ended);
}

TEST(CurveChartDrag, NothingToPickReportsNothing) {
    Owner owner({});
    press(owner.chart, QPointF(200, 80));
    moveTo(owner.chart, QPointF(220, 60));
    release(owner.chart, QPointF(220, 60));
    EXPECT_TRUE(owner.reports.empty());
    EXPECT_FALSE(owner.chart.draggingPointID());
}

TEST(CurveChartDrag, APointThatLeavesMidDragIsNotMovedButTheEndStillReports) {
    Owner owner({point(48, 0.2), point(65, 0.5), point(82, 1.0)});
    const Chart::Geometry g = owner.g();
    press(owner.chart, g.at(owner.points()[1]));
    const std::size_t before = owner.reports.size();
    // The owner drops the dragged point (another edit replaced the curve).
    Chart::Input in = owner.chart.input();
    in.points = {owner.points()[0], owner.points()[2]};
    owner.chart.setInput(in);
    moveTo(owner.chart, QPointF(g.x(70), g.y(0.9)));
    EXPECT_EQ(owner.reports.size(), before);
    EXPECT_TRUE(owner.chart.shownReadout().isEmpty());
    release(owner.chart, QPointF(g.x(70), g.y(0.9)));
    ASSERT_EQ(owner.reports.size(), before + 1);
    EXPECT_TRUE(owner.reports.back().ended);
    EXPECT_EQ(owner.reports.back().points.size(), 2u);
    EXPECT_FALSE(owner.chart.draggingPointID());
}

TEST(CurveChartDrag, AMovementNotFedBackIsLostOnTheNext) {
    Owner owner({point(48, 0.2), point(65, 0.5)});
    owner.feedBack = false;
    const Chart::Geometry g = owner.g();
    press(owner.chart, g.at(owner.points()[1]));
    moveTo(owner.chart, QPointF(g.x(70), g.y(0.6)));
    // Each report starts from the input, not from a copy of the chart's own.
    EXPECT_DOUBLE_EQ(owner.reports.back().points[0].temperature, 48);
    EXPECT_DOUBLE_EQ(owner.reports.back().points[1].temperature, 70);
    EXPECT_DOUBLE_EQ(owner.points()[1].temperature, 65);
}

TEST(CurveChartDrag, HidingTheChartMidDragEndsTheDrag) {
    Owner owner({point(48, 0.2), point(65, 0.5)});
    owner.show();
    press(owner.chart, owner.g().at(owner.points()[1]));
    ASSERT_TRUE(owner.chart.draggingPointID());
    owner.window->hide();
    EXPECT_FALSE(owner.chart.draggingPointID());
    ASSERT_FALSE(owner.reports.empty());
    EXPECT_TRUE(owner.reports.back().ended);
    // The next press starts a new gesture rather than moving a stale point.
    owner.show();
    press(owner.chart, QPointF(5, 5));
    EXPECT_FALSE(owner.chart.draggingPointID());
    release(owner.chart, QPointF(5, 5));
}

TEST(CurveChartTexts, ReadoutAndLimitLabel) {
    EXPECT_EQ(Chart::readoutText(point(65, 0.42), 1200, 6000), QStringLiteral("65°C · 42% · 3216 RPM"));
    // Halves round away from zero: 2.5 % of 1000..2000 is 1025.
    EXPECT_EQ(Chart::readoutText(point(30, 0.025), 1000, 2000), QStringLiteral("30°C · 3% · 1025 RPM"));
    EXPECT_EQ(Chart::failsafeLabel(92.7, AppLanguage::en), QStringLiteral("Max 92°"));
    EXPECT_EQ(Chart::failsafeLabel(92.7, AppLanguage::zhHans), QStringLiteral("熔断 92°"));
    EXPECT_EQ(Chart::failsafeLabel(100, AppLanguage::en), QStringLiteral("Max 100°"));
}

TEST(CurveChartTexts, SortIsStableByTemperature) {
    const CurvePoint a = point(70, 0.1), b = point(50, 0.2), c = point(70, 0.3), d = point(50, 0.4);
    std::vector<Uuid> order;
    for (const CurvePoint& p : Chart::sortedByTemperature({a, b, c, d})) order.push_back(p.id);
    EXPECT_EQ(order, (std::vector<Uuid>{b.id, d.id, a.id, c.id}));
}

// Whether a pixel is clearly the colour, within a tolerance on each channel.
bool near(const QColor& actual, const QColor& expected, int tolerance = 24) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

TEST(CurveChartDrawing, TheOperatingPointSitsOnTheCurveAtTheLiveTemperature) {
    // Flat at 0.5 from 40 to 80 °C.
    Owner owner({point(40, 0.5), point(80, 0.5)}, 64);
    owner.show();
    const std::optional<QPointF> marker = owner.chart.operatingPoint();
    ASSERT_TRUE(marker);
    EXPECT_DOUBLE_EQ(marker->x(), owner.g().x(64));
    EXPECT_DOUBLE_EQ(marker->y(), owner.g().y(0.5));
    const QImage image = owner.grab();
    EXPECT_TRUE(near(image.pixelColor(marker->toPoint()), temperatureColor(64)));

    // On the failsafe line when the reading is at the limit.
    Chart::Input atLimit = owner.chart.input();
    atLimit.currentTemp = 92;
    owner.chart.setInput(atLimit);
    EXPECT_DOUBLE_EQ(owner.chart.operatingPoint()->x(), owner.g().x(92));
}

TEST(CurveChartDrawing, AReadingThatIsNoNumberDrawsNoOperatingPoint) {
    // Evaluated at NaN, the curve would give its last fraction, and an
    // unguarded x would pin the marker to the plot's left edge.
    Owner owner({point(40, 0.2), point(80, 0.9)}, nan);
    owner.show();
    EXPECT_FALSE(owner.chart.operatingPoint());
    const QImage image = owner.grab();
    const QPoint wouldBe = QPointF(owner.g().x(nan), owner.g().y(0.9)).toPoint();
    EXPECT_FALSE(near(image.pixelColor(wouldBe), temperatureColor(nan)));

    // Without points there is no curve to stand on either.
    Owner empty({}, 64);
    EXPECT_FALSE(empty.chart.operatingPoint());
}

TEST(CurveChartDrawing, TheFailsafeLineOnlyWithinTheAxis) {
    struct Case {
        double limit;
        bool drawn;
    };
    const Case cases[] = {{29.9, false}, {30, true}, {92, true}, {100, true}, {100.1, false}, {nan, false}};
    for (const Case& c : cases) {
        Owner owner({}, 50, c.limit);
        owner.show();
        const QImage image = owner.grab();
        const double x = std::isnan(c.limit) ? 200 : std::clamp(owner.g().x(c.limit), 30.0, 427.0);
        // Inside the line's third dash (4 on, 3 off from the plot's top at 10), below its label.
        const QColor line = image.pixelColor(static_cast<int>(std::floor(x)), 25);
        const QColor background = image.pixelColor(static_cast<int>(std::floor(x)), 120);
        const bool reddish = line.red() - line.green() > 25;
        EXPECT_EQ(reddish, c.drawn) << c.limit << " line " << line.name().toStdString() << " over "
                                    << background.name().toStdString();
    }
}

// The label's red, its smoothed edges included; not the pink of the area's
// fill, nor the grey of the grid.
bool clearlyRed(const QColor& pixel) {
    return pixel.red() - pixel.green() > 60 && pixel.red() - pixel.blue() > 60;
}

// Whether a disc of `radius` around `centre` stays off `rect`.
bool clear(const QRectF& rect, QPointF centre, double radius) {
    const double dx = std::max({rect.left() - centre.x(), 0.0, centre.x() - rect.right()});
    const double dy = std::max({rect.top() - centre.y(), 0.0, centre.y() - rect.bottom()});
    return std::hypot(dx, dy) >= radius;
}

TEST(CurveChartDrawing, TheFailsafeLabelKeepsClearOfHandlesAndTheOperatingPoint) {
    const struct {
        const char* name;
        std::vector<CurvePoint> points;
        double currentTemp;
        bool inItsOwnPlace;
    } cases[] = {
        {"nothing in the way", {point(45, 0.15), point(60, 0.42), point(75, 0.74), point(85, 1)}, 64, true},
        {"the operating point on the line", {point(45, 0.15), point(60, 0.42), point(75, 0.74), point(85, 1)}, 92, false},
        {"a handle on the plateau", {point(45, 0.15), point(88, 1)}, 50, false},
        {"handles at the top and the bottom", {point(88, 0), point(88, 1), point(89, 1)}, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner(c.points, c.currentTemp);
        owner.show();
        const Chart::Geometry g = owner.g();
        const std::optional<QRectF> label = owner.chart.failsafeLabelRect();
        ASSERT_TRUE(label);
        // Its own place: centred 6 below the plot's top, its right edge 2 left of the line.
        const bool inItsOwnPlace = std::abs(label->right() - (g.x(92) - 2)) < 1e-9 && label->center().y() == 16;
        EXPECT_EQ(inItsOwnPlace, c.inItsOwnPlace);
        EXPECT_GE(label->left(), g.x(30));
        EXPECT_LE(label->right(), g.plotRight());
        // A handle reaches 6.5 pt from its point (radius 4.5, ring 2), the halo 8.
        for (const CurvePoint& p : c.points) EXPECT_TRUE(clear(*label, g.at(p), 6.5)) << p.temperature;
        if (const std::optional<QPointF> marker = owner.chart.operatingPoint()) {
            EXPECT_TRUE(clear(*label, *marker, 8));
        }

        // The label is drawn there: red text on the plot.
        const QImage image = owner.grab();
        int redPixels = 0;
        const QRect area = label->toAlignedRect() & image.rect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (clearlyRed(image.pixelColor(x, y))) ++redPixels;
        EXPECT_GT(redPixels, 15);
    }
    // Without a line there is no label.
    Owner none({point(45, 0.15)}, 64, 29.9);
    EXPECT_FALSE(none.chart.failsafeLabelRect());
}

// The label's box, measured in the language it is in ("熔断 92°" is wider
// than "Max 92°"), stays off the dashed line wherever the label goes, and
// the label's ink stays inside it.
TEST(CurveChartDrawing, TheFailsafeLabelsBoxIsClearOfTheLineInBothLanguages) {
    const struct {
        const char* name;
        double limit;
        std::vector<CurvePoint> points;
        bool rightOfTheLine;
    } cases[] = {
        {"left of the line", 92, {}, false},
        {"left of a line at the plot's right edge", 100, {}, false},
        {"left of a line with a short number", 45, {}, false},
        // Handles just left of the line, at its top and its bottom.
        {"right of the line", 60, {point(57, 1), point(57, 0)}, true},
    };
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == AppLanguage::en ? " (English)" : " (Chinese)"));
            Owner owner(c.points, 40, c.limit);
            Chart::Input in = owner.chart.input();
            in.language = language;
            // Not a red: only the label and the line are drawn in red.
            in.accent = QColor(40, 120, 220);
            owner.chart.setInput(in);
            owner.show();
            const Chart::Geometry g = owner.g();
            const std::optional<QRectF> label = owner.chart.failsafeLabelRect();
            ASSERT_TRUE(label);
            const double line = g.x(c.limit);
            // The line is 1 pt wide.
            if (c.rightOfTheLine) {
                EXPECT_GT(label->left(), line + 0.5);
            } else {
                EXPECT_LT(label->right(), line - 0.5);
            }
            EXPECT_LE(label->right(), g.plotRight());

            // Across the label's rows, every pixel of the label's red off the
            // line's own columns lies in the box (give or take a pixel of
            // antialiasing), and the box holds the text.
            const QImage image = owner.grab();
            const QRectF inked = label->adjusted(-1, -1, 1, 1);
            int inside = 0;
            std::vector<QPoint> outside;
            for (int y = static_cast<int>(std::floor(label->top())); y <= static_cast<int>(label->bottom()); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (std::abs(x + 0.5 - line) < 2 || !clearlyRed(image.pixelColor(x, y))) continue;
                    if (inked.contains(QPointF(x + 0.5, y + 0.5))) {
                        ++inside;
                    } else {
                        outside.emplace_back(x, y);
                    }
                }
            }
            EXPECT_GT(inside, 15);
            EXPECT_TRUE(outside.empty()) << outside.size() << " pixels of the label outside its box, the first at "
                                         << outside.front().x() << "," << outside.front().y();
        }
    }
}

// Where the curve runs above it, the failsafe label stands on the area's
// fill: its text reads there at 4.5:1, its strongest pixel against the fill
// beside it, on every surface, glass in light and dark, in both languages.
TEST(CurveChartDrawing, TheFailsafeLabelReadsOnTheCurvesFill) {
    QPalette dark(QColor(50, 50, 52), QColor(30, 30, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    const struct {
        const char* name;
        AppearanceSurface surface;
        QPalette system;
    } cases[] = {
        {"glass, light", AppearanceSurface::system, QPalette(QColor(236, 236, 236))},
        {"pure white", AppearanceSurface::pureLight, QPalette(QColor(236, 236, 236))},
        {"glass, dark", AppearanceSurface::system, dark},
        {"pure black", AppearanceSurface::pureBlack, QPalette(QColor(236, 236, 236))},
    };
    const QPalette kept = QGuiApplication::palette();
    for (const auto& c : cases)
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::string(language.rawValue()));
            QGuiApplication::setPalette(c.system);
            // Flat along the plot's top: the fill is at its strongest under the label.
            Owner owner({point(40, 1), point(98, 1)}, 50);
            Chart::Input in = owner.chart.input();
            in.language = language;
            in.surface = c.surface;
            owner.chart.setInput(in);
            kelvSurfaceBackground(*owner.window, c.surface);
            owner.show();
            const std::optional<QRectF> label = owner.chart.failsafeLabelRect();
            ASSERT_TRUE(label);
            ASSERT_LT(label->top(), owner.g().y(0.5));
            QImage image(kSize * 2, QImage::Format_RGB32);
            image.setDevicePixelRatio(2);
            owner.window->render(&image);
            const QRect box(label->topLeft().toPoint() * 2, label->size().toSize() * 2);
            const QColor fill = image.pixelColor(box.left() - 6, box.center().y());
            EXPECT_GT(fill.red() - fill.green(), 10) << "no fill beside the label: " << fill.name().toStdString();
            QColor text = fill;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (contrastRatio(image.pixelColor(x, y), fill) > contrastRatio(text, fill))
                        text = image.pixelColor(x, y);
            EXPECT_GE(contrastRatio(text, fill), 4.5)
                << text.name().toStdString() << " on " << fill.name().toStdString();
        }
    QGuiApplication::setPalette(kept);
}

TEST(CurveChartDrawing, TheGridShowsOnPureBlack) {
    Owner owner({}, 50);
    kelvSurfaceBackground(*owner.window, AppearanceSurface::pureBlack);
    owner.show();
    const QImage image = owner.grab();
    const Chart::Geometry g = owner.g();
    const QColor background = image.pixelColor(static_cast<int>(g.x(50)), static_cast<int>(g.y(0.25)));
    // The vertical line at 60 °C, and the darkest part of a dash at 50 %.
    const QColor vertical = image.pixelColor(static_cast<int>(std::floor(g.x(60))), static_cast<int>(g.y(0.25)));
    int dash = 0;
    for (int x = 40; x < 60; ++x)
        dash = std::max(dash, image.pixelColor(x, static_cast<int>(std::floor(g.y(0.5)))).green());
    EXPECT_GE(vertical.green() - background.green(), 20) << vertical.name().toStdString();
    EXPECT_GE(dash - background.green(), 30);
}

}  // namespace
}  // namespace kelvane::test
