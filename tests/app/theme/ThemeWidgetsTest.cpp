/*
 * Exercises the theme widgets by building small widget scenes, grabbing them as images and
 * checking single pixels against colours composed with the WidgetTesting helpers (over, atOpacity,
 * expectPixel). Covered are surface backgrounds, card surfaces and their hover and selection
 * looks, the press style for buttons, the spinning fan icon with its spin and stop animations and
 * partial frame painting, frame presenters handed to one window, and BlendAnimator reversal.
 * Animations are never left to run on their own: tests set their current time or call finish, then
 * inspect values or pixels, so results do not depend on timing. Several tests replace the
 * application palette to stand for the system appearance, and the fixture restores it.
 */
#include <cmath>
#include <vector>

#include <QAbstractButton>
#include <QBackingStore>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "theme/CardSurface.hpp"
#include "theme/FramePresenter.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvPressButtonStyle.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "theme/BlendAnimator.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

// Restores the default application palette after each test, because the tests replace it to stand
// for the system appearance and a dark palette would otherwise leak into later tests.
class SurfaceBackgroundTest : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::setPalette(QPalette()); }
};

// Checks that a pure surface paints its own window colour and forces its colour scheme on
// children, whatever the system appearance is.
TEST_F(SurfaceBackgroundTest, PureSurfacesPaintTheirColourAndForceTheirAppearance) {
    struct Case {
        AppearanceSurface surface;
        QColor window;
        ColorScheme scheme;
    };
    // Pure light must paint white and force light; pure black must paint a near-black sRGB colour
    // and force dark.
    const Case cases[] = {
        {AppearanceSurface::pureLight, QColor(255, 255, 255), ColorScheme::light},
        {AppearanceSurface::pureBlack, srgb(0.025, 0.025, 0.035), ColorScheme::dark},
    };
    // Running each case under both system appearances proves the pure surfaces ignore the
    // application palette.
    for (ColorScheme system : {ColorScheme::light, ColorScheme::dark}) {
        // The application's own palette stands for the system appearance.
        QGuiApplication::setPalette(system == ColorScheme::dark ? QPalette(QColor(40, 40, 40), QColor(30, 30, 30))
                                                                : QPalette(QColor(230, 230, 230), QColor(240, 240, 240)));
        for (const Case& c : cases) {
            QWidget window;
            window.resize(160, 60);
            // The label is filled with solid block glyphs, so its rectangle holds plenty of text
            // ink to measure.
            auto* label = new QLabel(QStringLiteral("███"), &window);
            label->setGeometry(10, 10, 140, 40);
            kelvSurfaceBackground(window, c.surface);
            EXPECT_EQ(colorSchemeOf(*label), c.scheme);
            const QImage image = grabImage(window);
            // Point (2, 2) lies outside the label, which starts at (10, 10), so it shows the
            // window background.
            expectPixel(image, {2, 2}, c.window);
            // Text in the primary colour turns white on black, black on white.
            int extreme = c.scheme == ColorScheme::dark ? 0 : 255;
            // The scan covers exactly the label's rectangle, x 10 to 150 and y 10 to 50.
            for (int y = 10; y < 50; ++y)
                for (int x = 10; x < 150; ++x) {
                    const int gray = qGray(image.pixel(x, y));
                    extreme = c.scheme == ColorScheme::dark ? std::max(extreme, gray) : std::min(extreme, gray);
                }
            // The thresholds leave room for anti-aliased glyph edges: the brightest pixel only has
            // to pass 240, and the darkest only has to fall below 15.
            if (c.scheme == ColorScheme::dark) EXPECT_GT(extreme, 240);
            else EXPECT_LT(extreme, 15);
        }
    }
}

// The system (glass) surface must take its window colour from the application palette and pass the
// system scheme on to children.
TEST_F(SurfaceBackgroundTest, GlassFollowsTheSystemAppearance) {
    for (ColorScheme system : {ColorScheme::light, ColorScheme::dark}) {
        const QColor windowColor = system == ColorScheme::dark ? QColor(30, 30, 32) : QColor(236, 236, 236);
        // QPalette(button, window) puts windowColor in the Window role, which is the colour the
        // centre pixel must show.
        QPalette palette(windowColor.lighter(110), windowColor);
        palette.setColor(QPalette::WindowText, system == ColorScheme::dark ? Qt::white : Qt::black);
        QGuiApplication::setPalette(palette);
        QWidget window;
        window.resize(40, 40);
        auto* child = new QWidget(&window);
        kelvSurfaceBackground(window, AppearanceSurface::system);
        EXPECT_EQ(colorSchemeOf(*child), system);
        expectPixel(grabImage(window), {20, 20}, windowColor);
    }
}

// A card on a white window, as the views place them.
struct CardScene {
    QWidget window;
    CardSurface* card;
    QList<QPoint> windowPresses;

    // Builds a 140 by 100 pure-light window with the card at (20, 20), 100 by 60, so every point
    // around the card shows white.
    explicit CardScene(const HoverCardHighlight& highlight) {
        window.resize(140, 100);
        kelvSurfaceBackground(window, AppearanceSurface::pureLight);
        card = new CardSurface(&window);
        card->setGeometry(20, 20, 100, 60);
        card->setHighlight(highlight);
    }
    // Crops the grab to the card's geometry, so all points checked on it are card-local.
    QImage cardImage() { return grabImage(window).copy(20, 20, 100, 60); }
};

TEST(CardSurface, PlainHoveredAndSelectedLook) {
    const AppearanceSurface surface = AppearanceSurface::pureLight;
    // Uses the rose accent resolved against the pure light surface; the selected colours below
    // come from this palette.
    const ResolvedPalette palette{KelvTheme(KelvTheme::rose).accent(), surface};
    const QColor white(Qt::white);
    const QColor plainFill = surface.cardFill(ColorScheme::light);
    const QColor hoverFill = surface.cardHoverFill(ColorScheme::light);

    CardScene scene(kelvCardSurface(surface, false, palette, 12));
    scene.window.show();
    QImage image = scene.cardImage();
    // (50, 30) is the card's centre, well clear of the border.
    expectPixel(image, {50, 30}, plainFill);
    // A 0.8 border inside the edge: black at 0.075 over the fill, on about 0.8 of
    // the edge pixel (anti-aliasing covers 0.7 to 0.8 of it).
    expectPixel(image, {50, 0}, over(atOpacity(Qt::black, 0.075), plainFill, 0.75), 4);
    // Row 1 already lies inside the thin border, so it shows the plain fill unchanged.
    expectPixel(image, {50, 1}, plainFill);
    // The rounded corner leaves the window showing.
    expectPixel(image, {0, 0}, white);

    // Pointer in: after the 0.12 s cross-fade, the hover fill and an accent border.
    hoverIn(*scene.card);
    ASSERT_TRUE(scene.card->isHovering());
    // The hover cross-fade is found by its object name; the test drives it by hand from here on.
    auto* hover = scene.card->findChild<QVariantAnimation*>(QStringLiteral("hover"));
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->duration(), 120);
    // A curve below the diagonal early and above it late is an in-and-out ease.
    EXPECT_LT(hover->easingCurve().valueForProgress(0.2), 0.2);  // eases in
    EXPECT_GT(hover->easingCurve().valueForProgress(0.8), 0.8);  // and out
    // At 60 of 120 ms the centre red lies strictly between the plain and hover reds, which shows
    // the fill is interpolated and not switched at the end.
    hover->setCurrentTime(60);
    const QColor halfway = scene.cardImage().pixelColor(50, 30);
    EXPECT_LT(halfway.red(), plainFill.red());
    EXPECT_GT(halfway.red(), hoverFill.red());
    finish(hover);
    image = scene.cardImage();
    expectPixel(image, {50, 30}, hoverFill);
    // Once hovered, the border becomes the accent at 0.28 over the hover fill, with the same 0.75
    // edge coverage.
    expectPixel(image, {50, 0}, over(atOpacity(palette.accent, 0.28), hoverFill, 0.75), 4);

    // Pointer out: back to plain.
    hoverOut(*scene.card);
    EXPECT_FALSE(scene.card->isHovering());
    // The same animation runs back on pointer out, so finishing it again lands on the plain look.
    finish(hover);
    expectPixel(scene.cardImage(), {50, 30}, plainFill);

    // Selected: the soft accent and a 1.2 accent border, hovered or not.
    scene.card->setHighlight(kelvCardSurface(surface, true, palette, 12));
    for (bool hovered : {false, true}) {
        hovered ? hoverIn(*scene.card) : hoverOut(*scene.card);
        finish(hover);
        image = scene.cardImage();
        // The soft accent is composed over the white window, which shows through it.
        const QColor fill = over(palette.accentSoft(), white);
        expectPixel(image, {50, 30}, fill);
        expectPixel(image, {50, 0}, over(palette.accentBorder(), fill), 3);
        // A 1.2 wide border covers row 0 fully and only 0.2 of row 1, hence the partial blend
        // there.
        expectPixel(image, {50, 1}, over(palette.accentBorder(), fill, 0.2), 3);
    }
}

// A glass card's fill and border come from the surface for the scheme of its host, not from the
// application palette.
TEST(CardSurface, GlassCardBorderFollowsTheAppearance) {
    const AppearanceSurface surface = AppearanceSurface::system;
    const HoverCardHighlight highlight =
        kelvCardSurface(surface, false, {KelvTheme(KelvTheme::mint).accent(), surface}, 8);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QColor window = scheme == ColorScheme::dark ? QColor(20, 20, 20) : QColor(240, 240, 240);
        QPalette palette(window, window);
        palette.setColor(QPalette::WindowText, scheme == ColorScheme::dark ? Qt::white : Qt::black);
        QWidget host;
        // Auto-fill makes the host paint the palette's window colour behind the card, and the
        // translucent card fill is composed over it.
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(60, 40);
        auto* card = new CardSurface(&host);
        card->setGeometry(0, 0, 60, 40);
        card->setHighlight(highlight);
        const QImage image = grabImage(host);
        const QColor fill = over(surface.cardFill(scheme), window);
        expectPixel(image, {30, 20}, fill);
        expectPixel(image, {30, 0}, over(surface.cardBorder(scheme), fill, 0.75), 4);
        // The border must lighten the window on dark and darken it on light, so it stays visible
        // either way.
        if (scheme == ColorScheme::dark) EXPECT_GT(image.pixelColor(30, 0).red(), window.red());
        else EXPECT_LT(image.pixelColor(30, 0).red(), window.red());
    }
}

// Counts presses that reach the window, showing which clicks the card declines.
class PressRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(CardSurface, TakesClicksInsideItsRoundedShapeOnly) {
    PressRecorder window;
    window.resize(140, 100);
    auto* card = new CardSurface(&window);
    card->setGeometry(20, 20, 100, 60);
    card->setHighlight(kelvCardSurface(AppearanceSurface::pureBlack, false,
                                       {KelvTheme(KelvTheme::rose).accent(), AppearanceSurface::pureBlack}, 20));
    window.show();
    QSignalSpy clicked(card, &CardSurface::clicked);
    // A click at the centre must emit clicked once and must not pass on to the window.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(window.presses, 0);
    // The corner lies outside the rounded shape: the press reaches the window.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(window.presses, 1);
}

// A custom-drawn button: a solid blue block.
class BlockButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Filling the whole rectangle blue means any shrink at all uncovers the white window at the
    // edges.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 255)); }
};

TEST(KelvPressButtonStyle, PressedButtonShrinksAndFades) {
    QWidget window;
    window.resize(240, 140);
    kelvSurfaceBackground(window, AppearanceSurface::pureLight);
    auto* button = new BlockButton(&window);
    button->setGeometry(20, 20, 200, 100);
    // apply installs the style on the button and returns it; its press animation is a child named
    // "press".
    KelvPressButtonStyle* style = KelvPressButtonStyle::apply(*button);
    auto* press = style->findChild<QVariantAnimation*>(QStringLiteral("press"));
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->duration(), 120);
    // A value above the diagonal early on, with no check late, marks an ease-out curve.
    EXPECT_GT(press->easingCurve().valueForProgress(0.2), 0.2);  // eases out only
    window.show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    const QColor blue(0, 0, 255);
    const QColor white(Qt::white);
    QImage image = grabImage(window);
    // (21, 70) is one pixel inside the button's left edge at 20, and (120, 70) is its centre.
    expectPixel(image, {21, 70}, blue);
    expectPixel(image, {120, 70}, blue);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(100, 50));
    finish(press);
    // Finished, the press holds the full pressed scale and opacity.
    EXPECT_DOUBLE_EQ(style->scale(), 0.978);
    EXPECT_DOUBLE_EQ(style->opacity(), 0.92);
    image = grabImage(window);
    // 2.2 % smaller about the centre: 2.2 points free on each side of 200, 1.1 of 100.
    expectPixel(image, {21, 70}, white);
    // Scaled by 0.978 about the centre, the edges move to x 22.2 and 217.8 and to y 21.1 and
    // 118.9, so columns 21 and 218 and rows 20 and 119 turn white.
    expectPixel(image, {218, 70}, white);
    expectPixel(image, {120, 20}, white);
    expectPixel(image, {120, 119}, white);
    // 8 % more transparent.
    expectPixel(image, {120, 70}, over(atOpacity(blue, 0.92), white));
    // (24, 70) lies just inside the shrunk left edge and shows the same faded blue as the centre.
    expectPixel(image, {24, 70}, over(atOpacity(blue, 0.92), white));

    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(100, 50));
    // The click only fires on release, after the press look has been shown.
    EXPECT_EQ(clicked.count(), 1);
    // Released, it eases back to full size over the same 0.12 s. QTest runs the
    // event loop, which may already have moved the animation on, so it is set
    // to its middle rather than caught running.
    EXPECT_FALSE(style->press()->isOn());
    // Releasing turns the press blend off, so it now runs towards 0.
    EXPECT_EQ(press->endValue().toReal(), 0.0);
    press->setCurrentTime(60);
    EXPECT_GT(style->scale(), 0.978);
    EXPECT_LT(style->scale(), 1.0);
    // Jumping to the total duration ends the release, so the button is back at full size and full
    // opacity.
    press->setCurrentTime(press->totalDuration());
    image = grabImage(window);
    expectPixel(image, {21, 70}, blue);
    expectPixel(image, {120, 70}, blue);
}

// A button with a line of text on a white window, as the views draw theirs.
class TextButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Draws a capsule and a centred demibold line of text, which gives fine edges for measuring
    // sharpness.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(capsule(QRectF(rect())), QColor(230, 230, 240));
        painter.setPen(Qt::black);
        KelvFont::drawText(painter, QRectF(rect()), Qt::AlignCenter, QStringLiteral("Gentle Breeze 2400 RPM"), 13,
                           QFont::DemiBold);
    }
};

struct TextButtonScene {
    QWidget window;
    TextButton* button;
    KelvPressButtonStyle* style;

    TextButtonScene() {
        window.resize(260, 90);
        kelvSurfaceBackground(window, AppearanceSurface::pureLight);
        button = new TextButton(&window);
        button->setGeometry(20, 20, 220, 50);
        style = KelvPressButtonStyle::apply(*button);
    }

    // The window drawn at a device pixel ratio.
    QImage render(qreal ratio) {
        // The pixmap is sized in device pixels, and its ratio makes render draw in logical
        // coordinates at that density.
        QPixmap pixmap(window.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        window.render(&pixmap);
        // Converted to RGB32 so that qGray reads opaque pixels the same way at both ratios.
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// How much detail an image holds: the summed squares of neighbouring pixels'
// differences. Blurring lowers it; a smaller sharp copy keeps nearly all of it.
double edgeEnergy(const QImage& image) {
    double energy = 0;
    // Starting at 1 gives every pixel a left and an upper neighbour; for example, a step of 100
    // gray between two pixels adds 10000.
    for (int y = 1; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x) {
            const int gray = qGray(image.pixel(x, y));
            const int dx = gray - qGray(image.pixel(x - 1, y));
            const int dy = gray - qGray(image.pixel(x, y - 1));
            energy += dx * dx + dy * dy;
        }
    return energy;
}

TEST(KelvPressButtonStyle, PressedTextStaysSharpAtEachRatio) {
    // The fade to 0.92 alone takes 0.92² of the detail. Beyond that a sharp
    // copy keeps nearly all; the bitmap scaled to 0.978 that the press drew
    // before kept about 70 % at either ratio.
    const double fade = KelvPressButtonStyle::kPressedOpacity * KelvPressButtonStyle::kPressedOpacity;
    for (qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        TextButtonScene scene;
        scene.window.show();
        // Edge energy of the released button is the reference for the pressed image.
        const double released = edgeEnergy(scene.render(ratio));
        QTest::mousePress(scene.button, Qt::LeftButton, {}, QPoint(110, 25));
        finish(scene.style->press()->animation());
        ASSERT_DOUBLE_EQ(scene.style->scale(), KelvPressButtonStyle::kPressedScale);
        const QImage pressedImage = scene.render(ratio);
        // The pressed image must be rendered at the ratio, 260 or 520 pixels wide.
        EXPECT_EQ(pressedImage.width(), qRound(260 * ratio));
        // The pressed image must keep more than 90 % of the energy left after the fade alone.
        EXPECT_GT(edgeEnergy(pressedImage), 0.9 * fade * released);
        // Releasing leaves the scene without a held button before it is destroyed.
        QTest::mouseRelease(scene.button, Qt::LeftButton, {}, QPoint(110, 25));
    }
}

TEST(KelvPressButtonStyle, AButtonHiddenWhileHeldComesBackReleased) {
    TextButtonScene scene;
    scene.window.show();
    KelvPressButtonStyle* press = scene.style;
    QTest::mousePress(scene.button, Qt::LeftButton, {}, QPoint(110, 25));
    ASSERT_TRUE(scene.button->isDown());
    ASSERT_TRUE(press->press()->isOn());
    // Hiding the window must release the button, turn the press blend off, stop its animation and
    // reset the scale to 1 at once, with no easing.
    scene.window.hide();
    EXPECT_FALSE(scene.button->isDown());
    EXPECT_FALSE(press->press()->isOn());
    EXPECT_EQ(press->press()->animation()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(press->scale(), 1.0);
}

TEST(SpinningFanIcon, PeriodFollowsTheSpeed) {
    const std::pair<double, double> cases[] = {
        {0, 1.55}, {100, 1.55}, {1000, 1.55}, {3900, 1.0}, {6800, 0.45}, {9000, 0.45}, {std::nan(""), 1.55},
    };
    // Streaming rpm into the failure message names the case that failed.
    for (const auto& [rpm, seconds] : cases) EXPECT_NEAR(SpinningFanIcon::period(rpm), seconds, 1e-12) << rpm;
}

TEST(SpinningFanIcon, SpinsOnlyWhenAnimatingAtOneHundredRPMOrMore) {
    struct Case {
        double rpm;
        bool animating;
        // A period of 0 marks a case where the spin must not be running.
        int periodMs;  // 0: stands still
    };
    // Below 100 RPM, NaN, or with animation turned off, the icon stands still; at 100 RPM and
    // above, the duration is the period in milliseconds.
    const Case cases[] = {
        {99, true, 0}, {std::nan(""), true, 0}, {3000, false, 0}, {100, true, 1550},
        {1000, true, 1550}, {3900, true, 1000}, {6800, true, 450}, {9000, true, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpm);
        SpinningFanIcon icon(c.rpm, Qt::black, 14, c.animating);
        icon.show();
        const bool spinning = icon.spinAnimation()->state() == QAbstractAnimation::Running;
        EXPECT_EQ(spinning, c.periodMs != 0);
        if (spinning) {
            EXPECT_EQ(icon.spinAnimation()->duration(), c.periodMs);
            // A loop count of -1 means the spin repeats without end.
            EXPECT_EQ(icon.spinAnimation()->loopCount(), -1);
            // A quarter period gives 90 degrees; one and a half periods gives 180, which shows the
            // angle starts again at each turn.
            icon.spinAnimation()->setCurrentTime(c.periodMs / 4);
            EXPECT_NEAR(icon.rotationAngle(), 90, 0.5);
            icon.spinAnimation()->setCurrentTime(c.periodMs + c.periodMs / 2);  // second turn
            EXPECT_NEAR(icon.rotationAngle(), 180, 0.5);
        } else {
            EXPECT_EQ(icon.rotationAngle(), 0);
        }
    }
}

TEST(SpinningFanIcon, DrawsTheTurnedBlades) {
    SpinningFanIcon icon(3900, QColor(0, 0, 0), 28);
    icon.resize(40, 40);
    icon.show();
    icon.spinAnimation()->setCurrentTime(0);
    const QImage still = icon.grab().toImage();
    int ink = 0;
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x) ink += qAlpha(still.pixel(x, y)) > 128;
    EXPECT_GT(ink, 200);
    // At 3900 RPM the period is 1000 ms, so an eighth of it, 125 ms, is 45 degrees.
    icon.spinAnimation()->setCurrentTime(1000 / 8);  // 45 degrees
    EXPECT_NE(icon.grab().toImage(), still);
    // Stopped, the blades ease back to exactly where they started.
    icon.setRpm(0);
    // Setting 0 RPM starts the stop animation; once it finishes, the angle and the image must
    // match the start exactly.
    finish(icon.stopAnimation());
    EXPECT_EQ(icon.rotationAngle(), 0);
    EXPECT_EQ(icon.grab().toImage(), still);
}

TEST(SpinningFanIcon, RestartsOnlyWhenCrossingOneHundredRPM) {
    SpinningFanIcon icon(2000, Qt::black);
    icon.show();
    // The spin duration is the period in seconds times 1000, rounded to whole milliseconds.
    const int period2000 = static_cast<int>(std::lround(SpinningFanIcon::period(2000) * 1000));
    EXPECT_EQ(icon.spinAnimation()->duration(), period2000);
    icon.spinAnimation()->setCurrentTime(period2000 / 2);
    // Faster fans on the same side of 100 RPM keep the running spin.
    icon.setRpm(6000);
    EXPECT_EQ(icon.spinAnimation()->duration(), period2000);
    EXPECT_NEAR(icon.rotationAngle(), 180, 0.5);

    // Below 100 RPM the blades come to rest with a 0.25 s ease-out.
    icon.setRpm(60);
    EXPECT_NE(icon.spinAnimation()->state(), QAbstractAnimation::Running);
    ASSERT_EQ(icon.stopAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(icon.stopAnimation()->duration(), 250);
    // At half progress the curve is past 0.55, ahead of linear, which marks an ease-out.
    EXPECT_GT(icon.stopAnimation()->easingCurve().valueForProgress(0.5), 0.55);  // eases out: ahead of linear
    finish(icon.stopAnimation());
    EXPECT_EQ(icon.rotationAngle(), 0);

    // Rising again restarts with the new period, from 0.
    icon.setRpm(6000);
    EXPECT_EQ(icon.spinAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(icon.spinAnimation()->duration(), static_cast<int>(std::lround(SpinningFanIcon::period(6000) * 1000)));
    EXPECT_EQ(icon.rotationAngle(), 0);

    // Turning the animation off and on again stops and restarts it.
    icon.setIsAnimating(false);
    EXPECT_NE(icon.spinAnimation()->state(), QAbstractAnimation::Running);
    icon.setIsAnimating(true);
    EXPECT_EQ(icon.spinAnimation()->state(), QAbstractAnimation::Running);
}

TEST(SpinningFanIcon, TurnsOnlyWhileItsSurfaceIsShown) {
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* icon = new SpinningFanIcon(3000, Qt::black);
    layout->addWidget(icon);
    // Not yet shown: no spin.
    EXPECT_NE(icon->spinAnimation()->state(), QAbstractAnimation::Running);
    icon->setRpm(4000);
    EXPECT_NE(icon->spinAnimation()->state(), QAbstractAnimation::Running);

    panel.show();
    ASSERT_EQ(icon->spinAnimation()->state(), QAbstractAnimation::Running);
    icon->spinAnimation()->setCurrentTime(200);
    // 200 ms into the spin the blades have turned past 0.
    EXPECT_GT(icon->rotationAngle(), 0);

    // Hiding the panel settles the blades to 0 linearly within 0.05 s.
    panel.hide();
    EXPECT_NE(icon->spinAnimation()->state(), QAbstractAnimation::Running);
    ASSERT_EQ(icon->stopAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(icon->stopAnimation()->duration(), 50);
    // Progress 0.3 mapping to 0.3 marks a linear curve, unlike the 0.25 s ease-out used for
    // slowing down.
    EXPECT_DOUBLE_EQ(icon->stopAnimation()->easingCurve().valueForProgress(0.3), 0.3);
    finish(icon->stopAnimation());
    EXPECT_EQ(icon->rotationAngle(), 0);
    // A speed change while hidden starts nothing.
    icon->setRpm(50);
    icon->setRpm(5000);
    EXPECT_NE(icon->spinAnimation()->state(), QAbstractAnimation::Running);

    panel.show();
    EXPECT_EQ(icon->spinAnimation()->state(), QAbstractAnimation::Running);
    // Shown again, the spin uses the latest speed, 5000 RPM.
    EXPECT_EQ(icon->spinAnimation()->duration(), static_cast<int>(std::lround(SpinningFanIcon::period(5000) * 1000)));
}

// A surface of one colour that counts its paints.
class PaintedSurface : public QWidget {
public:
    // Public so that the test can change the colour under a turning icon.
    QColor colour = QColor(40, 90, 200);
    // Counts paint events, which shows whether icon frames repaint the surface.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

// What the window shows at a point of `widget`, read from its backing store.
QColor shownAt(QWidget& widget, QPoint point) {
    // The cast assumes the backing store paints into a QImage, as raster backing stores do.
    auto* image = static_cast<QImage*>(widget.backingStore()->paintDevice());
    const qreal ratio = widget.devicePixelRatioF();
    // Maps the point to window coordinates, then scales it by the device pixel ratio to address
    // device pixels.
    return image->pixelColor(widget.mapTo(widget.window(), point) * ratio);
}

TEST(SpinningFanIcon, FramesRepaintOnlyTheIconOverWhatLiesUnderIt) {
    PaintedSurface surface;
    surface.resize(80, 60);
    auto* icon = new SpinningFanIcon(3000, Qt::white, 20, true, &surface);
    icon->setGeometry(20, 10, 30, 30);
    surface.show();
    // Waiting for exposure ensures the backing store exists before frames are read from it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    QCoreApplication::processEvents();
    // Each frame sets the spin time and runs the event loop so that the resulting repaint happens.
    const auto frame = [&](int time) {
        icon->spinAnimation()->setCurrentTime(time);
        QCoreApplication::processEvents();
    };
    frame(10);
    // Baseline paint count taken after the first frame; later frames must not add to it.
    const int surfacePaints = surface.paints;
    // About eighteen frames at 16 ms steps.
    for (int time = 20; time < 300; time += 16) frame(time);
    EXPECT_EQ(surface.paints, surfacePaints) << "the frames repainted what lies under the icon";
    // Most of the frames must have been drawn over the stored backdrop rather than by repainting
    // the surface.
    EXPECT_GT(icon->framesOverBackdrop(), 10);
    // The icon's corner, clear of the blades, shows the surface.
    EXPECT_EQ(shownAt(*icon, QPoint(0, 0)), surface.colour);

    // The surface changes under the turning icon: the frames show it.
    surface.colour = QColor(200, 60, 40);
    // update repaints the surface once; the following frames must show the new colour at both
    // corners of the icon.
    surface.update();
    for (int time = 300; time < 400; time += 16) frame(time);
    EXPECT_EQ(shownAt(*icon, QPoint(0, 0)), surface.colour);
    EXPECT_EQ(shownAt(*icon, QPoint(29, 29)), surface.colour);
    const int afterChange = surface.paints;
    for (int time = 400; time < 500; time += 16) frame(time);
    // Once the new backdrop is taken, further frames stop repainting the surface again.
    EXPECT_EQ(surface.paints, afterChange);

    // Moved, it takes what lies under its new place.
    icon->move(40, 20);
    for (int time = 500; time < 600; time += 16) frame(time);
    EXPECT_EQ(shownAt(*icon, QPoint(0, 0)), surface.colour);
}

// A presenter that takes every frame, noting the window it went to.
class RecordingPresenter final : public FramePresenter {
public:
    // Returning true takes the frame; the window each frame went to is recorded.
    bool present(QWindow& window, const QImage&, QPoint) override {
        windows.push_back(&window);
        return true;
    }
    std::vector<QWindow*> windows;
};

// The presenter reaches the icons of the window it was handed to, and no
// others: an icon in another window paints every frame.
TEST(SpinningFanIcon, FramesGoThroughThePresenterOfItsOwnWindowOnly) {
    RecordingPresenter presenter;
    PaintedSurface handed, other;
    // Only the first surface's window gets the presenter; the second is the control.
    FramePresenter::handTo(handed, &presenter);
    std::vector<SpinningFanIcon*> icons;
    // Both windows get the same icon setup, so they differ only in having a presenter.
    for (PaintedSurface* surface : {&handed, &other}) {
        surface->resize(80, 60);
        icons.push_back(new SpinningFanIcon(3000, Qt::white, 20, true, surface));
        icons.back()->setGeometry(20, 10, 30, 30);
        surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface));
    }
    QCoreApplication::processEvents();
    for (int time = 10; time < 300; time += 16) {
        for (SpinningFanIcon* icon : icons) icon->spinAnimation()->setCurrentTime(time);
        QCoreApplication::processEvents();
    }
    // Frames from the handed window go through the presenter, while the other icon puts none and
    // paints over its backdrop instead.
    EXPECT_GT(icons[0]->framesPut(), 10);
    EXPECT_EQ(icons[1]->framesPut(), 0);
    EXPECT_GT(icons[1]->framesOverBackdrop(), 10);
    // Every recorded frame went to the handed surface's window.
    for (QWindow* window : presenter.windows) EXPECT_EQ(window, handed.windowHandle());
    EXPECT_EQ(FramePresenter::of(*icons[0]), &presenter);
    // of finds the presenter through the icon's window, and gives null where none was handed.
    EXPECT_EQ(FramePresenter::of(*icons[1]), nullptr);
}

TEST(BlendAnimator, ReversesFromWhereItIs) {
    QObject owner;
    // Named "b", 100 ms long, linear, and parented to owner.
    BlendAnimator blend(QStringLiteral("b"), 100, QEasingCurve(QEasingCurve::Linear), &owner);
    blend.setOn(true);
    // 40 of 100 ms on a linear curve gives 0.4.
    blend.animation()->setCurrentTime(40);
    EXPECT_NEAR(blend.value(), 0.4, 1e-9);
    blend.setOn(false);
    blend.animation()->setCurrentTime(0);
    // After turning off, time 0 of the new run still reads 0.4, so the reverse starts from the
    // current value instead of jumping to 1 or 0.
    EXPECT_NEAR(blend.value(), 0.4, 1e-9);
    finish(blend.animation());
    // Finished, the blend rests exactly at 0.
    EXPECT_EQ(blend.value(), 0);
}

}  // namespace
}  // namespace kelvane
