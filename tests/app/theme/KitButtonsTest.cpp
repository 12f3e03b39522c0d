// The kit's buttons: card buttons, capsule pills, switches and checkboxes,
// and the press feedback they share.
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "theme/BlendAnimator.hpp"
#include "theme/KelvBusyPill.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvCardButton.hpp"
#include "theme/KelvCheckBox.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvPressButtonStyle.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvSwitch.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

// Read once when the file loads; the card highlights and the switch below resolve their colours
// against this accent.
const QColor kRose = KelvTheme(KelvTheme::rose).accent();

// A card button with a line of text, as the preset cards draw theirs.
class TextCard : public KelvCardButton {
public:
    using KelvCardButton::KelvCardButton;

protected:
    // The base class paints the card first and the text goes on afterwards, so the line of text
    // sits over the card's fill rather than under it.
    void paintEvent(QPaintEvent* event) override {
        KelvCardButton::paintEvent(event);
        QPainter painter(this);
        painter.setPen(Qt::black);
        KelvFont::drawText(painter, QRectF(rect()), Qt::AlignCenter, QStringLiteral("Gentle Breeze 2400 RPM"), 13,
                           QFont::DemiBold);
    }
};

// A white window holding one card button, as the views place them.
struct CardScene {
    // The window is a member by value and parents the card, so the window deletes the card; card
    // is only a pointer to it.
    QWidget window;
    TextCard* card;

    // The card spans 20..240 by 20..70 in a 260 by 90 window, leaving a white margin all round;
    // the click test passes a radius of 24 so the corner point (1, 1) falls well outside the
    // rounded shape.
    explicit CardScene(qreal cornerRadius = 10) {
        window.resize(260, 90);
        kelvSurfaceBackground(window, AppearanceSurface::pureLight);
        card = new TextCard(&window);
        card->setGeometry(20, 20, 220, 50);
        // The false here is the unselected highlight; the hover test later passes true to check
        // the selected fill.
        card->setHighlight(kelvCardSurface(AppearanceSurface::pureLight, false,
                                           {kRose, AppearanceSurface::pureLight}, cornerRadius));
    }
};

TEST(KelvCardButton, ClicksInsideItsShapeAndWithTheSpaceBar) {
    CardScene scene(24);
    scene.window.show();
    QSignalSpy clicked(scene.card, &QAbstractButton::clicked);
    // (110, 25) is the middle of the 220 by 50 card, in the card's own coordinates.
    QTest::mouseClick(scene.card, Qt::LeftButton, {}, QPoint(110, 25));
    EXPECT_EQ(clicked.count(), 1);
    // The rounded corner is not the card.
    QTest::mouseClick(scene.card, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 1);
    // A click does not take the focus; Tab does, and then Space clicks.
    EXPECT_FALSE(scene.card->hasFocus());
    // Keyboard focus only takes hold in the active window, so the window is activated before the
    // card is focused and Space is sent.
    scene.window.activateWindow();
    scene.card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(scene.card, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
}

// Content as the views put on cards: a child that draws, here a blue block.
class BlueBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 255)); }
};

TEST(KelvCardButton, ItsChildrenShrinkWithItWhenPressed) {
    CardScene scene;
    auto* content = new BlueBlock(scene.card);
    content->setGeometry(0, 0, 220, 50);
    scene.window.show();
    // The card starts at x = 20, so x = 21 is one pixel inside the content; y = 45 is the card's
    // vertical middle (20 + 25).
    const QPoint edge(21, 45);  // the content's left edge, inside the window
    expectPixel(grabImage(scene.window), edge, QColor(0, 0, 255));
    QTest::mousePress(scene.card, Qt::LeftButton, {}, QPoint(110, 25));
    // Running the press animation to its end lets the grab show the fully pressed scale and fade,
    // not a point part way through.
    finish(scene.card->pressStyle()->press()->animation());
    // 2.2 % smaller about the centre: 2.4 points free on each side of 220, and faded.
    const QImage pressed = grabImage(scene.window);
    // After shrinking, the content starts near x = 22.4, so the pixel at 21 now shows the white
    // window.
    expectPixel(pressed, edge, Qt::white);
    // (130, 45) is the card's centre (20 + 110, 20 + 25), which stays covered however much the
    // card shrinks.
    expectPixel(pressed, {130, 45}, over(atOpacity(QColor(0, 0, 255), 0.92), Qt::white));
    // Releasing the button here leaves it unpressed when the scene is torn down.
    QTest::mouseRelease(scene.card, Qt::LeftButton, {}, QPoint(110, 25));
}

TEST(KelvCardButton, HoversUnlessTurnedOffAndShowsSelection) {
    CardScene scene;
    scene.window.show();
    const AppearanceSurface surface = AppearanceSurface::pureLight;
    const QColor plain = surface.cardFill(ColorScheme::light);
    const QColor hovered = surface.cardHoverFill(ColorScheme::light);
    // The hover fade is found by its object name so the test can jump it to its end with finish().
    auto* hover = scene.card->findChild<QVariantAnimation*>(QStringLiteral("hover"));

    hoverIn(*scene.card);
    finish(hover);
    // (30, 45) is ten pixels into the card on its middle row, clear of the rounded corners, so it
    // shows the plain card fill.
    expectPixel(grabImage(scene.window), {30, 45}, hovered);
    hoverOut(*scene.card);
    finish(hover);
    expectPixel(grabImage(scene.window), {30, 45}, plain);

    // With hover turned off, entering the card starts no fade that changes anything: isHovering
    // stays false and the fill stays plain.
    scene.card->setHoverEnabled(false);
    hoverIn(*scene.card);
    finish(hover);
    EXPECT_FALSE(scene.card->isHovering());
    expectPixel(grabImage(scene.window), {30, 45}, plain);

    scene.card->setHighlight(kelvCardSurface(surface, true, {kRose, surface}, 10));
    // The selected highlight shows the palette's soft accent laid over the white window.
    expectPixel(grabImage(scene.window), {30, 45}, over(ResolvedPalette{kRose, surface}.accentSoft(), Qt::white));
}

// A pill on a white window.
struct PillScene {
    QWidget window;
    KelvCapsulePill* pill;

    PillScene() {
        window.resize(160, 60);
        kelvSurfaceBackground(window, AppearanceSurface::pureLight);
        pill = new KelvCapsulePill(&window);
        pill->setGeometry(20, 15, 120, 30);
        pill->setLabel(QStringLiteral("3600 RPM"));
        // Each look gives fill colours, foreground, a third colour left empty, border width 0 and
        // text weight; the first look is the one shown unselected and the second the selected one.
        pill->setLooks({{{QColor(200, 200, 200)}}, Qt::black, {}, 0, QFont::Medium},
                       {{{QColor(0, 0, 255)}}, Qt::white, {}, 0, QFont::Bold});
    }
    // (28, 30) lies on the pill's middle row, 7 pixels from the centre (35, 30) of its round left
    // end, so it reads the fill and not the label or the window.
    QColor fill() { return grabImage(window).pixelColor(28, 30); }
};

TEST(KelvCapsulePill, SelectedHoveredAndPlainLooks) {
    PillScene scene;
    scene.pill->setHoverLook({{{QColor(150, 150, 150)}}, Qt::black, {}, 0, QFont::Medium});
    scene.window.show();
    expectPixel(grabImage(scene.window), {28, 30}, QColor(200, 200, 200));
    // The capsule's ends are round: the corner is the window.
    expectPixel(grabImage(scene.window), {21, 16}, Qt::white);

    hoverIn(*scene.pill);
    finish(scene.pill->findChild<QVariantAnimation*>(QStringLiteral("hover")));
    expectPixel(grabImage(scene.window), {28, 30}, QColor(150, 150, 150));

    // Selection wins over hover; it switches at once unless given a time.
    scene.pill->setSelected(true);
    expectPixel(grabImage(scene.window), {28, 30}, QColor(0, 0, 255));
    // With a time set, the next change of selection fades over 160 ms instead of switching at
    // once.
    scene.pill->setSelectionAnimationMs(160);
    scene.pill->setSelected(false);
    auto* selection = scene.pill->findChild<QVariantAnimation*>(QStringLiteral("selection"));
    ASSERT_EQ(selection->state(), QAbstractAnimation::Running);
    EXPECT_EQ(selection->duration(), 160);
    // Halfway through, red lies between the blue look's 0 and 150; the fade heads for the hover
    // look, not the plain one, because the pointer is still over the pill.
    selection->setCurrentTime(80);
    const QColor halfway = scene.fill();
    EXPECT_GT(halfway.red(), 0);
    EXPECT_LT(halfway.red(), 150);
    finish(selection);
    expectPixel(grabImage(scene.window), {28, 30}, QColor(150, 150, 150));
}

TEST(KelvCapsulePill, BadgesTakeNoClicksAndTextMakesNoShortcut) {
    PillScene scene;
    scene.pill->setLabel(QStringLiteral("Done & Start"));
    scene.window.show();
    // An ampersand in a QAbstractButton's text would bind Alt+Space.
    EXPECT_TRUE(scene.pill->shortcut().isEmpty());
    QSignalSpy clicked(scene.pill, &QAbstractButton::clicked);
    // (60, 15) is the middle of the 120 by 30 pill, in the pill's own coordinates.
    QTest::mouseClick(scene.pill, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(clicked.count(), 1);

    scene.pill->setClickable(false);
    // The click goes to the window at the pill's centre (20 + 60, 15 + 15); a pill that is not
    // clickable must not emit clicked for it.
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, QPoint(80, 30));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(scene.pill->focusPolicy(), Qt::NoFocus);
}

TEST(KelvCapsulePill, BusySpinnerTurnsOnlyWhileShown) {
    PillScene scene;
    // Busy is set before the window is shown, so the spinner must wait for the show before it
    // turns.
    scene.pill->setBusy(true, 7.2);
    KelvSpinner* spinner = scene.pill->spinner();
    EXPECT_FALSE(spinner->isSpinning());
    scene.window.show();
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_EQ(spinner->diameter(), 7.2);
    scene.window.hide();
    EXPECT_FALSE(spinner->isSpinning());
    scene.window.show();
    scene.pill->setBusy(false);
    EXPECT_FALSE(spinner->isSpinning());
}

// The busy state of a button whose action runs on after the click, as the
// daemon's install buttons use it: busy and back, twice.
TEST(KelvCapsulePill, BusyStateSwapsTheLabelShowsTheSpinnerAndRefusesClicks) {
    PillScene scene;
    scene.pill->setSymbol(QStringLiteral("shield.lefthalf.filled"));
    const KelvBusyLabels labels{QStringLiteral("Install"), QStringLiteral("Auth…")};
    // Setting the idle state first fixes the idle label and size hint, which each later idle step
    // is compared against.
    setPillBusy(*scene.pill, false, labels, 0.8);
    const QSize idleSize = scene.pill->sizeHint();
    scene.window.show();
    QSignalSpy clicked(scene.pill, &QAbstractButton::clicked);
    struct Step {
        bool busy;
        QString label;
        int clicks;
    } steps[] = {
        {true, labels.busy, 0}, {false, labels.idle, 1}, {true, labels.busy, 1}, {false, labels.idle, 2},
    };
    // The click counts are running totals: a click while busy adds nothing because the pill is
    // disabled, and each idle click adds one.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.busy ? "busy" : "idle");
        setPillBusy(*scene.pill, step.busy, labels, 0.8);
        EXPECT_EQ(scene.pill->label(), step.label);
        EXPECT_EQ(scene.pill->spinner()->isVisible(), step.busy);
        EXPECT_EQ(scene.pill->isEnabled(), !step.busy);
        if (step.busy)
            EXPECT_DOUBLE_EQ(scene.pill->spinner()->diameter(), KelvSpinner::diameterFor(KelvControlSize::mini) * 0.8);
        else
            EXPECT_EQ(scene.pill->sizeHint(), idleSize);
        QTest::mouseClick(scene.pill, Qt::LeftButton, {}, QPoint(60, 15));
        EXPECT_EQ(clicked.count(), step.clicks);
    }
}

TEST(KelvCapsulePill, LooksBlendColourByColourAndSwitchWeightHalfWay) {
    const KelvPillLook from{{{QColor(0, 0, 0)}}, QColor(0, 0, 0), {}, 0, QFont::Medium};
    const KelvPillLook to{{{QColor(200, 0, 0), QColor(0, 200, 0)}}, QColor(200, 200, 200), QColor(0, 0, 200), 2,
                          QFont::Bold};
    // At 0.25 each channel moves a quarter of the way: 200 becomes 50 and border width 0 to 2
    // becomes 0.5; the single black fill colour is blended against each of the two target colours
    // in turn.
    const KelvPillLook quarter = blendPillLooks(from, to, 0.25);
    ASSERT_EQ(quarter.fill.colors.size(), 2u);
    EXPECT_EQ(quarter.fill.colors[0], QColor(50, 0, 0));
    EXPECT_EQ(quarter.fill.colors[1], QColor(0, 50, 0));
    EXPECT_EQ(quarter.foreground, QColor(50, 50, 50));
    EXPECT_DOUBLE_EQ(quarter.borderWidth, 0.5);
    EXPECT_EQ(quarter.textWeight, QFont::Medium);
    // The weight cannot blend, so it switches at the half: Medium at 0.25, Bold at 0.75.
    EXPECT_EQ(blendPillLooks(from, to, 0.75).textWeight, QFont::Bold);
    // A clear fill fades in as the colour alone, not through black.
    const KelvPillLook clear{{}, Qt::black, {}, 0, QFont::Medium};
    // An empty fill fades in as the target colour at rising alpha: at 0.5 red stays 200 and alpha
    // is about 0.5.
    const QColor fadingIn = blendPillLooks(clear, to, 0.5).fill.colors[0];
    EXPECT_EQ(fadingIn.red(), 200);
    EXPECT_NEAR(fadingIn.alphaF(), 0.5, 0.01);
}

TEST(KelvSwitch, ClicksAndSpaceToggleWhileTheKnobSlides) {
    QWidget window;
    window.resize(300, 40);
    auto* toggle = new KelvSwitch(&window);
    toggle->setLabel(QStringLiteral("Launch Kelvane at Login"));
    toggle->setAccent(kRose);
    toggle->setGeometry(QRect(QPoint(10, 5), toggle->sizeHint()));
    window.show();
    QSignalSpy clicked(toggle, &QAbstractButton::clicked);
    QVariantAnimation* slide = toggle->slide()->animation();

    // The whole control takes the click, its label too.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(20, toggle->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    // The clicked signal carries the new checked state as its first argument.
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_EQ(slide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(slide->duration(), KelvSwitch::kSlideMs);
    // The slide is eased, so halfway in time the knob is only held to lie between 0.2 and 0.8, not
    // at exactly 0.5.
    slide->setCurrentTime(KelvSwitch::kSlideMs / 2);
    EXPECT_GT(toggle->knobPosition(), 0.2);
    EXPECT_LT(toggle->knobPosition(), 0.8);
    finish(slide);
    EXPECT_EQ(toggle->knobPosition(), 1.0);

    window.activateWindow();
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_FALSE(clicked.at(1).at(0).toBool());
    finish(slide);
    EXPECT_EQ(toggle->knobPosition(), 0.0);

    // The state set from outside (a failed login item turning it back) emits no click.
    toggle->setChecked(true);
    EXPECT_EQ(clicked.count(), 2);
    // Hidden, it jumps: nothing animates unseen.
    window.hide();
    EXPECT_EQ(toggle->knobPosition(), 1.0);
    toggle->setChecked(false);
    EXPECT_EQ(toggle->knobPosition(), 0.0);
    EXPECT_NE(slide->state(), QAbstractAnimation::Running);

    window.show();
    toggle->setEnabled(false);
    // The knob is still off from the hidden setChecked(false), so a click that reached it would
    // turn it on; disabled, it must stay off.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->indicatorRect().center().toPoint());
    EXPECT_FALSE(toggle->isChecked());
}

TEST(KelvSwitch, TrackShowsTheAccentWhenOnAndGreyWhenOff) {
    QWidget window;
    window.resize(80, 40);
    kelvSurfaceBackground(window, AppearanceSurface::pureLight);
    auto* toggle = new KelvSwitch(&window);
    toggle->setAccent(QColor(0, 0, 255));
    toggle->setGeometry(QRect(QPoint(10, 5), toggle->sizeHint()));
    window.show();
    // indicatorRect is in the switch's coordinates; moving it by the geometry offset (10, 5) gives
    // window coordinates for the grab.
    const QRectF track = toggle->indicatorRect().translated(10, 5);
    // Off, the knob stands left: the right end shows the grey track.
    const QPoint rightEnd(static_cast<int>(track.right() - 6), static_cast<int>(track.center().y()));
    const QPoint leftEnd(static_cast<int>(track.left() + 6), static_cast<int>(track.center().y()));
    // Six pixels in from each end on the track's middle row: off, the right end shows black at 7 %
    // over white and the left end the white knob.
    expectPixel(grabImage(window), rightEnd, over(atOpacity(Qt::black, 0.07), Qt::white), 6);
    expectPixel(grabImage(window), leftEnd, Qt::white, 6);  // the knob
    toggle->setChecked(true);
    finish(toggle->slide()->animation());
    // On, the knob has moved right, so the left end now shows the accent and the right end the
    // knob.
    expectPixel(grabImage(window), leftEnd, QColor(0, 0, 255), 6);
    expectPixel(grabImage(window), rightEnd, Qt::white, 6);
}

TEST(KelvCheckBox, ClickTogglesAndCheckedBoxTakesTheAccent) {
    QWidget window;
    window.resize(260, 30);
    kelvSurfaceBackground(window, AppearanceSurface::pureLight);
    auto* box = new KelvCheckBox(&window);
    box->setLabel(QStringLiteral("Launch Kelvane at Login"));
    box->setLabelFont(11.5, QFont::Medium);
    box->setAccent(QColor(0, 0, 255));
    box->setGeometry(QRect(QPoint(5, 3), box->sizeHint()));
    window.show();
    const QRectF indicator = box->indicatorRect().translated(5, 3);
    // Three pixels inside the box's top-left corner samples the box's fill, white when unchecked
    // and the accent when checked.
    const QPoint inside = (indicator.topLeft() + QPointF(3, 3)).toPoint();
    expectPixel(grabImage(window), inside, Qt::white, 8);

    QSignalSpy clicked(box, &QAbstractButton::clicked);
    // The label is part of the checkbox.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 10, box->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(box->isChecked());
    expectPixel(grabImage(window), inside, QColor(0, 0, 255), 8);
    // Subtracting the geometry offset (5, 3) turns the indicator's window centre back into the
    // checkbox's own coordinates for the click.
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center().toPoint() - QPoint(5, 3));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(clicked.count(), 2);
}

}  // namespace
}  // namespace kelvane
