// The kit's value controls: slider, stepper, segmented and pop-up pickers,
// and the wheel guard they share with Qt's own controls.
#include <cmath>

#include <QComboBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "support/Pixels.hpp"
#include "text/L10n.hpp"
#include "theme/KelvMenuPicker.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvStepper.hpp"
#include "theme/KelvWheelGuard.hpp"
#include "theme/MenuBarLayoutStyle.hpp"
#include "theme/MenuBarTempDisplayMode.hpp"
#include "WidgetTesting.hpp"

namespace kelvane {
namespace {

// One notch of the wheel over the middle of `widget`; true when taken.
bool wheel(QWidget& widget, int notches = 1) {
    // Each notch is an angle delta of 120; positive values turn away from the user and negative
    // ones towards. The return value is whether the event ended up accepted, which the tests read
    // as the widget having used the wheel.
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

// Focus by keyboard, as Tab gives it.
void focus(QWidget& widget) {
    // The window is made active and awaited before setFocus, because a widget in an inactive
    // window does not report hasFocus. A failed ASSERT here only leaves this helper, and the
    // calling test goes on.
    widget.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.window()));
    widget.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(widget.hasFocus());
}

// A slider in a window, and the order in which it reports its edits.
struct SliderScene {
    QWidget window;
    KelvSlider* slider;
    QStringList log;

    // The three signals are logged as strings, so a test can compare the exact order of start,
    // value and end reports.
    SliderScene(double minimum, double maximum, double step) {
        window.resize(240, 40);
        slider = new KelvSlider(&window);
        slider->setGeometry(10, 5, 220, slider->sizeHint().height());
        slider->setRange(minimum, maximum);
        slider->setStep(step);
        QObject::connect(slider, &KelvSlider::editingStarted, [this] { log << QStringLiteral("start"); });
        QObject::connect(slider, &KelvSlider::valueChanged, [this](double v) { log << QString::number(v); });
        QObject::connect(slider, &KelvSlider::editingEnded, [this] { log << QStringLiteral("end"); });
        window.show();
    }

    // The point of the track at `fraction` of its length.
    QPoint at(double fraction) const {
        // Maps a fraction of the track to a pixel, rounded to the nearest one, on the track's
        // vertical centre. With a track left edge of 10 and a width of 200, a fraction of 0.333
        // gives 76.6, which becomes x 77.
        const QRectF track = slider->trackRect();
        return {static_cast<int>(std::lround(track.left() + fraction * track.width())),
                static_cast<int>(track.center().y())};
    }
    // Returns the log and empties it, so each check sees only what was reported since the last
    // take.
    QStringList take() { return std::exchange(log, {}); }
};

TEST(KelvSlider, ValuesSnapToTheStepAndStayWithinTheRange) {
    struct Case {
        double minimum, maximum, step, fraction, expected;
    };
    // Each expected value is traced from the click. On 85..98 at half, 91.5 becomes 92. On
    // 1337..5777 step 50 at the end, (5777 − 1337) / 50 = 88.8 rounds to 89 steps, or 5787, which
    // clamps to 5777. With step 0, 1350 + 0.25 × 4900 = 2575.
    const Case cases[] = {
        {0, 1, 0.02, 0.333, 0.34},      // the fraction slider's 2 % steps
        {0, 1, 0.02, 0.5, 0.5},
        {0, 1, 0.02, 0.004, 0},
        {85, 98, 1, 0.5, 92},           // 91.5 rounds away from zero
        {1337, 5777, 50, 1, 5777},      // 5787 would pass the end
        {1337, 5777, 50, 0, 1337},
        {1350, 6250, 0, 0.25, 2575},    // continuous
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " step " << c.step << " at " << c.fraction);
        SliderScene scene(c.minimum, c.maximum, c.step);
        // Sets a starting value that most expected results differ from, so the click has to move
        // the slider.
        scene.slider->setValue(c.minimum == 0 ? 0.9 : c.maximum);
        QTest::mouseClick(scene.slider, Qt::LeftButton, {}, scene.at(c.fraction));
        // Stepped values must match to 1e-9. A continuous slider is allowed 1/150 of its range,
        // about 32.7 on 1350..6250, for the rounding of the click to a pixel.
        EXPECT_NEAR(scene.slider->value(), c.expected, c.step > 0 ? 1e-9 : (c.maximum - c.minimum) / 150);
    }
}

TEST(KelvSlider, ADragIsOneEditEndedOnRelease) {
    SliderScene scene(0, 1, 0.02);
    scene.slider->setValue(0.5);
    // The press lands on the knob centre, so taking hold of it reports only the start.
    const QPoint knob = scene.slider->knobRect().center().toPoint();
    QTest::mousePress(scene.slider, Qt::LeftButton, {}, knob);
    EXPECT_TRUE(scene.slider->isHeld());
    // Taking the knob does not move it.
    EXPECT_EQ(scene.take(), QStringList{QStringLiteral("start")});
    QTest::mouseMove(scene.slider, scene.at(0.7));
    // Both 0.7 and 0.701 snap to the 0.7 step, so values are reported only when the snapped value
    // changes.
    QTest::mouseMove(scene.slider, scene.at(0.701));  // the same 2 % step: no report
    QTest::mouseMove(scene.slider, scene.at(0.8));
    // A move past the track's end clamps to the maximum, which is reported as "1".
    QTest::mouseMove(scene.slider, QPoint(scene.slider->width() + 40, knob.y()));  // past the end
    EXPECT_EQ(scene.take(), (QStringList{"0.7", "0.8", "1"}));
    QTest::mouseRelease(scene.slider, Qt::LeftButton, {}, QPoint(scene.slider->width() + 40, knob.y()));
    EXPECT_FALSE(scene.slider->isHeld());
    EXPECT_EQ(scene.take(), QStringList{QStringLiteral("end")});
}

TEST(KelvSlider, AGrooveClickJumpsThereAndEndsOnRelease) {
    SliderScene scene(0, 1, 0.02);
    scene.slider->setValue(0.5);
    QTest::mouseClick(scene.slider, Qt::LeftButton, {}, scene.at(0.2));
    // A single click on the groove is a whole edit: start, the jumped-to value, then end on
    // release.
    EXPECT_EQ(scene.take(), (QStringList{"start", "0.2", "end"}));
    EXPECT_DOUBLE_EQ(scene.slider->value(), 0.2);
}

TEST(KelvSlider, KeysAndTheFocusedWheelAreEachAWholeEdit) {
    SliderScene scene(85, 98, 1);
    scene.slider->setValue(92);
    focus(*scene.slider);
    // Each key press is its own start, value, end sequence. Right gives +1, Down −1 and Home the
    // minimum; from 85, PageUp gives 95.
    QTest::keyClick(scene.slider, Qt::Key_Right);
    EXPECT_EQ(scene.take(), (QStringList{"start", "93", "end"}));
    QTest::keyClick(scene.slider, Qt::Key_Down);
    QTest::keyClick(scene.slider, Qt::Key_Home);
    EXPECT_EQ(scene.take(), (QStringList{"start", "92", "end", "start", "85", "end"}));
    // At the end nothing moves, and nothing is reported.
    QTest::keyClick(scene.slider, Qt::Key_Left);
    EXPECT_TRUE(scene.take().isEmpty());
    QTest::keyClick(scene.slider, Qt::Key_PageUp);
    EXPECT_EQ(scene.take(), (QStringList{"start", "95", "end"}));
    // Two notches while focused move two single steps in one edit, 95 to 97.
    EXPECT_TRUE(wheel(*scene.slider, 2));
    EXPECT_EQ(scene.take(), (QStringList{"start", "97", "end"}));
}

TEST(KelvSlider, IgnoresTheWheelUnlessFocused) {
    SliderScene scene(85, 98, 1);
    scene.slider->setValue(92);
    EXPECT_FALSE(scene.slider->hasFocus());
    // Unfocused, the event is not accepted, so it can go on to an enclosing scroll area, and the
    // value stays at 92.
    EXPECT_FALSE(wheel(*scene.slider));  // left to the scroll area around it
    EXPECT_EQ(scene.slider->value(), 92);
    EXPECT_TRUE(scene.take().isEmpty());
    // Nor does the wheel give it focus.
    EXPECT_NE(scene.slider->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
}

TEST(KelvSlider, KeepsAValueOutsideItsRangeUntilMoved) {
    // A stored failsafe limit of 80 under a slider of 85...98: shown at the
    // left end, kept, and not written back.
    SliderScene scene(85, 98, 1);
    // 80 lies below 85..98 but is stored as given, and setValue logs nothing.
    scene.slider->setValue(80);
    EXPECT_EQ(scene.slider->value(), 80);
    EXPECT_NEAR(scene.slider->knobRect().center().x(), scene.slider->trackRect().left(), 1e-9);
    EXPECT_TRUE(scene.take().isEmpty());
    focus(*scene.slider);
    // The first key move starts from the clamped minimum 85, so Right reports 86.
    QTest::keyClick(scene.slider, Qt::Key_Right);
    EXPECT_EQ(scene.take(), (QStringList{"start", "86", "end"}));
    // No number at all stands at the minimum, and moves from there.
    scene.slider->setValue(std::nan(""));
    EXPECT_NEAR(scene.slider->knobRect().center().x(), scene.slider->trackRect().left(), 1e-9);
    QTest::keyClick(scene.slider, Qt::Key_Right);
    EXPECT_EQ(scene.take(), (QStringList{"start", "86", "end"}));
    scene.slider->setValue(std::nan(""));
    QTest::keyClick(scene.slider, Qt::Key_Left);
    EXPECT_EQ(scene.take(), (QStringList{"start", "85", "end"}));
}

TEST(KelvSlider, HidingItWhileHeldEndsTheEdit) {
    // Step 0 makes the press land on an unsnapped value. Hiding the window mid-drag must clear the
    // hold and still send end, so listeners never stay in an open edit.
    SliderScene scene(0, 1, 0);
    QTest::mousePress(scene.slider, Qt::LeftButton, {}, scene.at(0.5));
    ASSERT_TRUE(scene.slider->isHeld());
    scene.take();
    scene.window.hide();
    EXPECT_FALSE(scene.slider->isHeld());
    EXPECT_EQ(scene.take(), QStringList{QStringLiteral("end")});
}

// A stepper at 96 of 30...98, as the curve editor's temperature.
struct StepperScene {
    QWidget window;
    KelvStepper* stepper;

    explicit StepperScene(double value) {
        window.resize(120, 40);
        stepper = new KelvStepper(&window);
        stepper->setRange(30, 98);
        stepper->setSingleStep(1);
        stepper->setValue(value);
        // The label is only text shown on the stepper; later value changes do not update it here.
        stepper->setLabel(QStringLiteral("%1°C").arg(value));
        stepper->setGeometry(10, 5, 96, stepper->sizeHint().height());
        window.show();
    }
    QPoint up() const { return stepper->upRect().center().toPoint(); }
    QPoint down() const { return stepper->downRect().center().toPoint(); }
};

// From 97, one up click reaches the bound 98 and disables up. A second click changes nothing, so
// only one valueChanged is seen.
TEST(KelvStepper, StepsWithinItsBoundsAndDisablesTheArrowAtEachEnd) {
    StepperScene scene(97);
    QSignalSpy changed(scene.stepper, &KelvStepper::valueChanged);
    QTest::mouseClick(scene.stepper, Qt::LeftButton, {}, scene.up());
    EXPECT_EQ(scene.stepper->value(), 98);
    EXPECT_FALSE(scene.stepper->canStepUp());
    QTest::mouseClick(scene.stepper, Qt::LeftButton, {}, scene.up());
    EXPECT_EQ(scene.stepper->value(), 98);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 98);

    focus(*scene.stepper);
    // Key Down is the second report, 98 to 97.
    QTest::keyClick(scene.stepper, Qt::Key_Down);
    EXPECT_EQ(scene.stepper->value(), 97);
    scene.stepper->setValue(31);
    // setValue(31) moves the stepper without a report, so the count stays at 2.
    EXPECT_EQ(changed.count(), 2);  // setValue reports nothing
    QTest::mouseClick(scene.stepper, Qt::LeftButton, {}, scene.down());
    // The down click gives 31 to 30, the third report. Key Down at 30 is refused, so the count
    // stays at 3.
    QTest::keyClick(scene.stepper, Qt::Key_Down);
    EXPECT_EQ(scene.stepper->value(), 30);
    EXPECT_FALSE(scene.stepper->canStepDown());
    EXPECT_TRUE(scene.stepper->canStepUp());
    EXPECT_EQ(changed.count(), 3);
}

TEST(KelvStepper, AHeldArrowRepeatsUpToTheBoundAndStopsWhenHidden) {
    StepperScene scene(95);
    QSignalSpy changed(scene.stepper, &KelvStepper::valueChanged);
    // The press steps at once to 96, then repeats while held. Repetition stops on its own at 98,
    // giving three reports: 96, 97 and 98.
    QTest::mousePress(scene.stepper, Qt::LeftButton, {}, scene.up());
    EXPECT_EQ(scene.stepper->value(), 96);
    ASSERT_TRUE(scene.stepper->isRepeating());
    // Waits up to 30 s for the repeat timer to reach the bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.stepper->isRepeating(); }, 30000));
    EXPECT_EQ(scene.stepper->value(), 98);
    EXPECT_EQ(changed.count(), 3);
    QTest::mouseRelease(scene.stepper, Qt::LeftButton, {}, scene.up());

    scene.stepper->setValue(50);
    QTest::mousePress(scene.stepper, Qt::LeftButton, {}, scene.down());
    ASSERT_TRUE(scene.stepper->isRepeating());
    // Hiding the window while an arrow is held stops the repeat, so the timer does not keep
    // stepping a hidden control.
    scene.window.hide();
    EXPECT_FALSE(scene.stepper->isRepeating());
}

// The popover-style picker of the settings, 240 wide.
struct SegmentedScene {
    QWidget window;
    KelvSegmentedPicker* picker;

    SegmentedScene() {
        window.resize(260, 40);
        picker = new KelvSegmentedPicker(&window);
        picker->setTexts({QStringLiteral("Sensors"), QStringLiteral("Probe"), QStringLiteral("Both")});
        picker->setCurrentIndex(0);
        // Three segments share the 240-pixel width.
        picker->setGeometry(10, 9, 240, 22);
        window.show();
    }
    QPoint segment(int index) const { return picker->segmentRect(index).center().toPoint(); }
};

TEST(KelvSegmentedPicker, AClickOnAnotherSegmentChoosesIt) {
    SegmentedScene scene;
    QSignalSpy activated(scene.picker, &KelvSegmentedPicker::activated);
    QTest::mouseClick(scene.picker, Qt::LeftButton, {}, scene.segment(2));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(scene.picker->currentIndex(), 2);
    // The chosen one again, or a press taken to another segment: nothing.
    QTest::mouseClick(scene.picker, Qt::LeftButton, {}, scene.segment(2));
    // A press on segment 0 released over segment 1 is not a click on either, so nothing is
    // activated.
    QTest::mousePress(scene.picker, Qt::LeftButton, {}, scene.segment(0));
    QTest::mouseMove(scene.picker, scene.segment(1));
    QTest::mouseRelease(scene.picker, Qt::LeftButton, {}, scene.segment(1));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(scene.picker->currentIndex(), 2);
    // Setting the index in code never emits activated.
    scene.picker->setCurrentIndex(1);
    EXPECT_EQ(activated.count(), 1);
}

TEST(KelvSegmentedPicker, ArrowKeysChooseTheNeighbourWithinTheEnds) {
    SegmentedScene scene;
    QSignalSpy activated(scene.picker, &KelvSegmentedPicker::activated);
    focus(*scene.picker);
    // Left at index 0 is refused. Three Rights from 0 give 1 and 2, then stop at the end, so
    // exactly two activations happen, the second for 2.
    QTest::keyClick(scene.picker, Qt::Key_Left);
    EXPECT_EQ(activated.count(), 0);
    QTest::keyClick(scene.picker, Qt::Key_Right);
    QTest::keyClick(scene.picker, Qt::Key_Right);
    QTest::keyClick(scene.picker, Qt::Key_Right);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(1).at(0).toInt(), 2);
    EXPECT_EQ(scene.picker->currentIndex(), 2);
}

TEST(KelvSegmentedPicker, TheFaceSlidesWhileShownAndJumpsWhileHidden) {
    SegmentedScene scene;
    const QRectF first = scene.picker->selectionRect();
    scene.picker->setCurrentIndex(2);
    QVariantAnimation* slide = scene.picker->slideAnimation();
    ASSERT_EQ(slide->state(), QAbstractAnimation::Running);
    // Jumping the animation to half its length lets the test read an in-between face. The face
    // lies strictly between its starting place and segment 2.
    slide->setCurrentTime(KelvSegmentedPicker::kSlideMs / 2);
    const QRectF halfway = scene.picker->selectionRect();
    EXPECT_GT(halfway.left(), first.left());
    EXPECT_LT(halfway.left(), scene.picker->segmentRect(2).left());
    finish(slide);
    EXPECT_NEAR(scene.picker->selectionRect().center().x(), scene.picker->segmentRect(2).center().x(), 1e-9);

    scene.window.hide();
    // While hidden, a change of index does not run the animation; the face is placed on the new
    // segment at once.
    scene.picker->setCurrentIndex(0);
    EXPECT_NE(slide->state(), QAbstractAnimation::Running);
    EXPECT_NEAR(scene.picker->selectionRect().center().x(), scene.picker->segmentRect(0).center().x(), 1e-9);
}

// The picker drawn on white at `ratio`.
QImage drawnPicker(KelvSegmentedPicker& picker, int ratio) {
    // The image is widget size times ratio in device pixels. Setting its device pixel ratio lets
    // the widget paint in logical coordinates at that density. The white fill gives the blank
    // render and the labelled render the same background.
    QImage image(picker.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    picker.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Where two pictures differ, dark on white: the ink of what one has and the
// other lacks.
QImage inkOf(const QImage& with, const QImage& without) {
    // Each pixel becomes the largest channel difference, inverted: identical pixels are white. For
    // example, (40, 40, 40) against (255, 255, 255) differs by 215 and becomes grey 40.
    QImage ink(with.size(), QImage::Format_RGB32);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                             std::abs(qBlue(a) - qBlue(b))});
            ink.setPixel(x, y, qRgb(255 - difference, 255 - difference, 255 - difference));
        }
    return ink;
}

// Every label of the settings' and the tour's pickers, in both languages, at
// 1x and 2x: its ink at least one device pixel inside its segment's face on
// every side, descenders too, so none touches the edge; and text without
// descenders (capitals, figures, Chinese) centred on the face within 0.7 pt.
TEST(KelvSegmentedPicker, EveryLabelsInkStaysInsideItsSegment) {
    struct Picker {
        const char* name;
        KelvControlSize size;
        int width;
        QStringList texts;
    };
    std::vector<Picker> pickers;
    // Each language adds its own three pickers, so both English and Chinese titles are measured.
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        const L10n l10n(language);
        QStringList styles;
        for (MenuBarLayoutStyle style : MenuBarLayoutStyle::allCases()) styles << style.title(l10n);
        QStringList areas;
        for (MenuBarTempDisplayMode mode : MenuBarTempDisplayMode::allCases()) areas << mode.title(l10n);
        pickers.push_back({"popover style", KelvControlSize::regular, 240, styles});
        pickers.push_back({"thermal area", KelvControlSize::regular, 240, areas});
        pickers.push_back({"popover style, small", KelvControlSize::small, 240, styles});
    }
    const QStringList languages = {QStringLiteral("简体中文"), QStringLiteral("English")};
    pickers.push_back({"language", KelvControlSize::regular, 164, languages});
    pickers.push_back({"tour language", KelvControlSize::small, 126, languages});
    const QStringList capitals = {QStringLiteral("HELP"), QStringLiteral("2000")};
    pickers.push_back({"capitals and figures", KelvControlSize::regular, 164, capitals});
    pickers.push_back({"capitals and figures, small", KelvControlSize::small, 126, capitals});

    // Any lowercase letter is taken as possible descender ink, which would pull the ink's middle
    // downward. Such labels skip the centring check; capitals, figures and Chinese are never
    // lowercase.
    const auto hangsBelow = [](const QString& text) {
        for (QChar c : text)
            if (c.isLower()) return true;
        return false;
    };
    for (int ratio : {1, 2})
        for (const Picker& p : pickers)
            for (int i = 0; i < static_cast<int>(p.texts.size()); ++i) {
                SCOPED_TRACE(testing::Message() << p.name << ", \"" << p.texts[i].toStdString() << "\" at " << ratio
                                                << "x");
                // The segment selected: its face is drawn. The ink is what
                // the label adds to the picker drawn without texts.
                KelvSegmentedPicker picker;
                picker.setControlSize(p.size);
                picker.resize(p.width, picker.sizeHint().height());
                // The blank render uses the same number of empty texts and the same selected
                // index. Segment geometry and face then match, and only the glyphs differ between
                // the two images.
                picker.setTexts(QStringList(p.texts.size(), QString()));
                picker.setCurrentIndex(i);
                const QImage blank = drawnPicker(picker, ratio);
                picker.setTexts(p.texts);
                picker.setCurrentIndex(i);
                const QImage ink = inkOf(drawnPicker(picker, ratio), blank);
                const QRectF face = picker.selectionRect();
                const QRectF segment = picker.segmentRect(i);
                // The segment's columns in device pixels, with floor and ceil so partly covered
                // edge pixels are included, over the full image height.
                const QRect columns(QPoint(static_cast<int>(std::floor(segment.left() * ratio)), 0),
                                    QPoint(static_cast<int>(std::ceil(segment.right() * ratio)) - 1, ink.height() - 1));
                QRect inked;
                for (int y = columns.top(); y <= columns.bottom(); ++y)
                    for (int x = columns.left(); x <= columns.right(); ++x)
                        if (qGray(ink.pixel(x, y)) < 255 - 8) inked |= QRect(x, y, 1, 1);
                ASSERT_FALSE(inked.isEmpty());
                // A clear device pixel between the ink and each edge of the face.
                EXPECT_GE(inked.top(), face.top() * ratio + 1);
                EXPECT_LE(inked.bottom() + 1, face.bottom() * ratio - 1)
                    << "the ink's last row is " << inked.bottom() << ", the face ends at " << face.bottom() * ratio;
                EXPECT_GE(inked.left(), face.left() * ratio + 1);
                EXPECT_LE(inked.right() + 1, face.right() * ratio - 1);
                if (hangsBelow(p.texts[i])) continue;
                // inkMiddle works in device pixels, so it is divided by the ratio before being
                // compared in points with the face's vertical centre.
                EXPECT_NEAR(test::inkMiddle(ink, columns) / ratio, face.center().y(), 0.7);
            }
}

// The menu-bar display picker of the settings, 190 wide.
struct MenuScene {
    QWidget window;
    KelvMenuPicker* picker;

    MenuScene() {
        window.resize(240, 60);
        picker = new KelvMenuPicker(&window);
        picker->addItem(QStringLiteral("Icon Only"), QStringLiteral("iconOnly"));
        picker->addItem(QStringLiteral("Icon + Temp"), QStringLiteral("iconAndTemp"));
        picker->addItem(QStringLiteral("Icon + Temp + RPM"), QStringLiteral("iconTempAndRPM"));
        picker->setCurrentIndex(0);
        picker->setGeometry(20, 15, 190, picker->sizeHint().height());
        window.show();
        // The window is made active so the pop-up and the key presses sent to it reach the picker.
        window.activateWindow();
    }
    void clickItem(int index) {
        // itemRect is given in global coordinates and is mapped into the pop-up before the click.
        // A failed ASSERT returns only from this helper.
        QWidget* popup = picker->popup();
        ASSERT_NE(popup, nullptr);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(picker->itemRect(index).center()));
    }
};

TEST(KelvMenuPicker, AClickOpensTheMenuOverItAndAnItemClickChooses) {
    MenuScene scene;
    QSignalSpy activated(scene.picker, &KelvMenuPicker::activated);
    // A click at x 60, half-way down, opens the menu, and the release of that same click must not
    // choose anything.
    QTest::mouseClick(scene.picker, Qt::LeftButton, {}, QPoint(60, scene.picker->height() / 2));
    // The click that opened it leaves it open, the chosen item over the picker.
    ASSERT_TRUE(scene.picker->isPopupVisible());
    const QRect chosen = scene.picker->itemRect(0);
    // The pop-up is placed so the chosen item's centre lies within a pixel of the picker's centre,
    // on screen.
    EXPECT_NEAR(chosen.center().y(), scene.picker->mapToGlobal(scene.picker->rect().center()).y(), 1);
    // Later items lie below the chosen one.
    EXPECT_GT(scene.picker->itemRect(2).top(), chosen.bottom() - 1);

    scene.clickItem(2);
    EXPECT_FALSE(scene.picker->isPopupVisible());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(scene.picker->currentData().toString(), QStringLiteral("iconTempAndRPM"));

    // The chosen item again changes nothing; Escape closes without a choice.
    QTest::mouseClick(scene.picker, Qt::LeftButton, {}, QPoint(60, scene.picker->height() / 2));
    scene.clickItem(2);
    QTest::mouseClick(scene.picker, Qt::LeftButton, {}, QPoint(60, scene.picker->height() / 2));
    ASSERT_TRUE(scene.picker->isPopupVisible());
    QTest::keyClick(scene.picker->popup(), Qt::Key_Escape);
    EXPECT_FALSE(scene.picker->isPopupVisible());
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(scene.picker->currentIndex(), 2);
}

TEST(KelvMenuPicker, KeysChooseDirectlyOrThroughTheMenu) {
    MenuScene scene;
    QSignalSpy activated(scene.picker, &KelvMenuPicker::activated);
    focus(*scene.picker);
    // Down on the focused, closed picker chooses the next item directly and counts as the first
    // activation. Space opens the menu; Down and Return there choose item 2, the second
    // activation.
    QTest::keyClick(scene.picker, Qt::Key_Down);
    EXPECT_EQ(scene.picker->currentIndex(), 1);
    QTest::keyClick(scene.picker, Qt::Key_Space);
    ASSERT_TRUE(scene.picker->isPopupVisible());
    QTest::keyClick(scene.picker->popup(), Qt::Key_Down);
    QTest::keyClick(scene.picker->popup(), Qt::Key_Return);
    EXPECT_FALSE(scene.picker->isPopupVisible());
    EXPECT_EQ(scene.picker->currentIndex(), 2);
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(1).at(0).toInt(), 2);
    // Setting the index in code does not emit activated.
    scene.picker->setCurrentIndex(0);
    EXPECT_EQ(activated.count(), 2);
}

TEST(KelvMenuPicker, TheWheelChoosesOnlyWithFocus) {
    MenuScene scene;
    QSignalSpy activated(scene.picker, &KelvMenuPicker::activated);
    // −1 turns the wheel towards the user, which moves to the next item. Unfocused, the event is
    // not taken and the index stays 0.
    EXPECT_FALSE(wheel(*scene.picker, -1));
    EXPECT_EQ(scene.picker->currentIndex(), 0);
    focus(*scene.picker);
    EXPECT_TRUE(wheel(*scene.picker, -1));  // towards the user: the next item
    EXPECT_EQ(scene.picker->currentIndex(), 1);
    EXPECT_EQ(activated.count(), 1);
}

TEST(KelvMenuPicker, HidingItClosesItsMenu) {
    MenuScene scene;
    scene.picker->showPopup();
    ASSERT_TRUE(scene.picker->isPopupVisible());
    scene.window.hide();
    EXPECT_FALSE(scene.picker->isPopupVisible());
}

TEST(KelvWheelGuard, QtControlsInAScrollAreaIgnoreTheWheelUntilFocused) {
    QScrollArea area;
    area.resize(200, 100);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 10);
    slider->setValue(5);
    layout->addWidget(combo);
    layout->addWidget(slider);
    // The spacing makes the content taller than the 100-pixel area, so the area has something to
    // scroll when a control passes the wheel on.
    layout->addSpacing(400);
    area.setWidget(content);
    ignoreWheelUnlessFocused(*combo);
    ignoreWheelUnlessFocused(*slider);
    // The guard is installed twice; the checks below expect the same behaviour as a single
    // install.
    ignoreWheelUnlessFocused(*slider);  // twice is once
    area.show();
    area.activateWindow();

    EXPECT_FALSE(wheel(*combo, -1));
    EXPECT_FALSE(wheel(*slider, -1));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(slider->value(), 5);
    // The guard takes the wheel bit out of the focus policy but keeps click and tab focus.
    EXPECT_NE(combo->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
    EXPECT_EQ(combo->focusPolicy() & Qt::StrongFocus, Qt::StrongFocus);

    focus(*combo);
    // Once focused, the combo takes the wheel; towards the user it moves from item 0 to item 1.
    EXPECT_TRUE(wheel(*combo, -1));
    EXPECT_EQ(combo->currentIndex(), 1);
    focus(*slider);
    // Only a change is checked for the focused slider, not its direction.
    wheel(*slider, 1);
    EXPECT_NE(slider->value(), 5);
}

}  // namespace
}  // namespace kelvane
