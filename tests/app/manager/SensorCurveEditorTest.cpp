// The sensor-curve editor inside the detail pane, against a real AppState:
// a chart drag, the point rows' stepper and slider, adding and removing
// points, the sensor picker and the live badge, and a draft that keeps its
// unsaved edits through announcements of other changes.
#include <cmath>
#include <limits>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "ManagerTestSupport.hpp"
#include "curves/FanCurveEngine.hpp"
#include "manager/CurveChartCanvas.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/CurvePointRow.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/PresetDraft.hpp"
#include "manager/SensorCurveEditor.hpp"
#include "support/Readings.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvMenuPicker.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvStepper.hpp"

namespace kelvane::test {
namespace {

// A custom curve preset on `sensor`, stored in the rig's state.
FanPreset storeCurve(ManagerRig& rig, std::vector<CurvePoint> points, std::string sensor = "cpu_peak") {
    FanPreset preset;
    preset.id = Uuid::random();
    preset.name = "Test Curve";
    preset.symbol = "slider.horizontal.3";
    preset.mode = PresetMode::sensorCurve(std::move(sensor), std::move(points));
    rig.state->saveEditedPreset(preset);
    return preset;
}

// The curves tab on a stored preset, its detail pane and curve editor.
struct Editing {
    Editing(ManagerRig& rig, const FanPreset& preset)
        : view(new CurveEditorView(*rig.state)), shown(view, QSize(680, 800)) {
        view->select(preset.id);
        settle();
        pane = view->detailPane();
        EXPECT_NE(pane, nullptr);
        editor = pane ? qobject_cast<SensorCurveEditor*>(pane->modeEditor()) : nullptr;
        EXPECT_NE(editor, nullptr);
    }

    std::vector<CurvePoint> draftPoints() const { return pointsOf(pane->draft().value()); }
    CurveChartCanvas& chart() const { return *editor->chart(); }
    CurvePointRow& row(std::size_t i) const { return *editor->rows().at(i); }
    QString label(std::size_t i) const { return row(i).indexLabel()->text(); }

    CurveEditorView* view;
    Stage shown;
    PresetDetailPane* pane = nullptr;
    SensorCurveEditor* editor = nullptr;
};

void clickArrow(KelvStepper& stepper, bool up) {
    const QPointF at = (up ? stepper.upRect() : stepper.downRect()).center();
    press(stepper, at);
    release(stepper, at);
}

TEST(SensorCurveEditor, AChartDragMovesTheDraftLiveAndSavesSortedOnRelease) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(48, 0.2), point(65, 0.5), point(82, 1.0)});
    Editing editing(rig, preset);
    const Uuid moved = pointsOf(preset)[1].id;
    CurvePointRow* movedRow = &editing.row(1);
    const CurveChartCanvas::Geometry g = editing.chart().chartGeometry();
    QSignalSpy saves(rig.state.get(), &AppState::presetsChanged);

    press(editing.chart(), g.at(pointsOf(preset)[1]) + QPointF(3, -2));
    moveTo(editing.chart(), QPointF(g.x(90.3), g.y(0.613)));
    // Live: the draft and its row follow, snapped, in the old order; nothing is stored yet.
    EXPECT_EQ(saves.count(), 0);
    ASSERT_EQ(editing.draftPoints()[1].id, moved);
    EXPECT_DOUBLE_EQ(editing.draftPoints()[1].temperature, 90);
    EXPECT_DOUBLE_EQ(editing.draftPoints()[1].speedPercent, 0.62);
    EXPECT_EQ(&editing.row(1), movedRow);
    EXPECT_EQ(editing.label(1), QStringLiteral("P2"));
    EXPECT_EQ(movedRow->percentLabel()->text(), QStringLiteral("62%"));
    EXPECT_EQ(movedRow->stepper()->label(), QStringLiteral("90°C"));
    EXPECT_EQ(pointsOf(rig.storedCurve(preset.id)), pointsOf(preset));

    release(editing.chart(), QPointF(g.x(90.3), g.y(0.613)));
    EXPECT_EQ(saves.count(), 1);
    const std::vector<CurvePoint> stored = pointsOf(rig.storedCurve(preset.id));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].id, moved);
    EXPECT_DOUBLE_EQ(stored[2].temperature, 90);
    EXPECT_DOUBLE_EQ(stored[2].speedPercent, 0.62);
    EXPECT_EQ(editing.pane->draft().value(), rig.storedCurve(preset.id));
    // The rows follow the sorted list; the moved point keeps its row.
    settle();
    EXPECT_EQ(&editing.row(2), movedRow);
    EXPECT_EQ(editing.label(2), QStringLiteral("P3"));
}

TEST(SensorCurveEditor, TheStepperStopsAt30And98AndEveryStepSortsAndSaves) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(30, 0.2), point(60, 0.5), point(97, 1.0)});
    Editing editing(rig, preset);
    EXPECT_FALSE(editing.row(0).stepper()->canStepDown());
    clickArrow(*editing.row(2).stepper(), true);
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[2].temperature, 98);
    EXPECT_FALSE(editing.row(2).stepper()->canStepUp());
    QSignalSpy saves(rig.state.get(), &AppState::presetsChanged);
    clickArrow(*editing.row(2).stepper(), true);
    EXPECT_EQ(saves.count(), 0);
    clickArrow(*editing.row(0).stepper(), true);
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[0].temperature, 31);
    EXPECT_EQ(saves.count(), 1);

    struct Case {
        double value;
        double temperature;
    };
    const Case cases[] = {{12, 30},   {30, 30}, {30.4, 30}, {30.5, 31}, {64.5, 65},
                          {97.6, 98}, {98, 98}, {98.2, 98}, {nan, 30}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CurvePointRow::steppedTemperature(c.value), c.temperature) << c.value;
}

// Clicks the up arrow of whatever stepper lies at `at` in the window, as a
// pointer resting there would.
void clickUpAt(QWidget& window, QPoint at) {
    auto* stepper = qobject_cast<KelvStepper*>(window.childAt(at));
    ASSERT_NE(stepper, nullptr) << "no stepper under the pointer";
    clickArrow(*stepper, true);
    settle();
}

TEST(SensorCurveEditor, ClicksOnOneStepperChangeOnlyItsPointTheRowsSortWhenThePointerLeaves) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(75, 0.36), point(75, 0.36), point(82, 1.0)});
    const std::vector<CurvePoint> stored = pointsOf(preset);
    Editing editing(rig, preset);
    CurvePointRow* row = &editing.row(0);
    const QPoint pointer =
        row->stepper()->mapTo(&editing.shown.window(), row->stepper()->upRect().center().toPoint());

    // Twelve clicks at one spot: 75 to 87, past the neighbour at 82.
    for (int i = 0; i < 12; ++i) clickUpAt(editing.shown.window(), pointer);
    std::vector<CurvePoint> after = pointsOf(rig.storedCurve(preset.id));
    ASSERT_EQ(after.size(), 3u);
    // Every step is saved, sorted; only the clicked point changed.
    EXPECT_EQ(after[0].id, stored[1].id);
    EXPECT_DOUBLE_EQ(after[0].temperature, 75);
    EXPECT_EQ(after[1].id, stored[2].id);
    EXPECT_DOUBLE_EQ(after[1].temperature, 82);
    EXPECT_EQ(after[2].id, stored[0].id);
    EXPECT_DOUBLE_EQ(after[2].temperature, 87);
    // Its row stays under the pointer, named as before.
    EXPECT_EQ(&editing.row(0), row);
    EXPECT_EQ(editing.label(0), QStringLiteral("P1"));
    EXPECT_EQ(row->stepper()->label(), QStringLiteral("87°C"));

    // The pointer leaves the row: the rows take the sorted order and their names.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    settle();
    EXPECT_EQ(&editing.row(2), row);
    EXPECT_EQ(editing.label(2), QStringLiteral("P3"));
    EXPECT_EQ(editing.label(0), QStringLiteral("P1"));
}

TEST(SensorCurveEditor, AHeldRowSortsAfterAPauseOrWhenItsStepperLosesFocus) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(50, 0.2), point(51, 0.5), point(80, 1.0)});
    const Uuid first = pointsOf(preset)[0].id;
    Editing editing(rig, preset);
    CurvePointRow* row = &editing.row(0);

    // Keyboard steps past the neighbour; the focus then moves on.
    editing.shown.window().activateWindow();
    ASSERT_TRUE(waitUntil([&] { return editing.shown.window().isActiveWindow(); }));
    row->stepper()->setFocus();
    QTest::keyClick(row->stepper(), Qt::Key_Up);
    QTest::keyClick(row->stepper(), Qt::Key_Up);
    settle();
    EXPECT_EQ(pointsOf(rig.storedCurve(preset.id))[1].id, first);
    EXPECT_EQ(&editing.row(0), row);
    row->slider()->setFocus();
    settle();
    EXPECT_EQ(&editing.row(1), row);
    EXPECT_EQ(editing.label(1), QStringLiteral("P2"));

    // Clicks, then the pointer rests: the rows sort after a short pause.
    CurvePointRow* last = &editing.row(2);
    for (int i = 0; i < 30; ++i) clickArrow(*last->stepper(), false);
    settle();
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[0].temperature, 50);
    EXPECT_EQ(&editing.row(2), last);
    EXPECT_EQ(last->stepper()->label(), QStringLiteral("50°C"));
    EXPECT_TRUE(waitUntil([&] { return &editing.row(0) == last; }, std::chrono::seconds(5)));
    EXPECT_EQ(editing.label(0), QStringLiteral("P1"));
}

TEST(SensorCurveEditor, TheFractionSliderSnapsTo2PercentAndSavesWhenItsEditEnds) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(48, 0.2), point(65, 0.5), point(82, 1.0)});
    Editing editing(rig, preset);
    KelvSlider& slider = *editing.row(1).slider();
    QSignalSpy saves(rig.state.get(), &AppState::presetsChanged);

    const QPointF knob = slider.knobRect().center();
    press(slider, knob);
    moveTo(slider, knob + QPointF(slider.trackRect().width() * 0.137, 0));
    const double moved = editing.draftPoints()[1].speedPercent;
    EXPECT_NEAR(moved * 50, std::round(moved * 50), 1e-9) << moved;
    EXPECT_NE(moved, 0.5);
    EXPECT_EQ(editing.row(1).percentLabel()->text(), QString::number(std::lround(moved * 100)) + QStringLiteral("%"));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[1].speedPercent, 0.5);
    release(slider, knob);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[1].speedPercent, moved);

    // A key press is a whole edit: saved at once, one step each way.
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(saves.count(), 2);
    EXPECT_NEAR(pointsOf(rig.storedCurve(preset.id))[1].speedPercent, moved + 0.02, 1e-9);
    QTest::keyClick(&slider, Qt::Key_Left);
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_NEAR(pointsOf(rig.storedCurve(preset.id))[1].speedPercent, moved - 0.02, 1e-9);

    // Over an unfocused slider the wheel changes nothing.
    KelvSlider& other = *editing.row(0).slider();
    ASSERT_FALSE(other.hasFocus());
    const int before = saves.count();
    wheel(other, 120);
    EXPECT_EQ(saves.count(), before);
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[0].speedPercent, 0.2);

    const double snaps[][2] = {{0.5, 0.5}, {0.509, 0.5}, {0.51, 0.52}, {0.989, 0.98}, {0.999, 1}, {-0.3, 0}, {1.4, 1}};
    for (const auto& c : snaps) EXPECT_NEAR(CurvePointRow::snappedFraction(c[0]), c[1], 1e-12) << c[0];
}

TEST(SensorCurveEditor, AddPointUpToSixPoints) {
    EXPECT_DOUBLE_EQ(SensorCurveEditor::newPointTemperature({}), 65);
    EXPECT_DOUBLE_EQ(SensorCurveEditor::newPointTemperature({point(50, 0.2), point(85, 0.9)}), 90);
    EXPECT_DOUBLE_EQ(SensorCurveEditor::newPointTemperature({point(90, 0.9), point(50, 0.2)}), 95);
    EXPECT_DOUBLE_EQ(SensorCurveEditor::newPointTemperature({point(97, 0.9)}), 95);

    ManagerRig rig;
    // From 96 °C up the new point lands at 95: after the point at 95, before the one above.
    const FanPreset preset =
        storeCurve(rig, {point(40, 0.1), point(50, 0.2), point(60, 0.3), point(95, 0.5), point(96, 0.9)});
    Editing editing(rig, preset);
    ASSERT_TRUE(editing.editor->addButton()->isVisible());
    click(*editing.editor->addButton());
    settle();
    const std::vector<CurvePoint> stored = pointsOf(rig.storedCurve(preset.id));
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[3].id, pointsOf(preset)[3].id);
    EXPECT_DOUBLE_EQ(stored[4].temperature, 95);
    EXPECT_DOUBLE_EQ(stored[4].speedPercent, 0.85);
    EXPECT_EQ(stored[5].id, pointsOf(preset)[4].id);
    EXPECT_EQ(editing.editor->rows().size(), 6u);
    EXPECT_FALSE(editing.editor->addButton()->isVisible());
}

TEST(SensorCurveEditor, RemoveKeepsAtLeastTwoPoints) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(48, 0.2), point(65, 0.5), point(82, 1.0)});
    Editing editing(rig, preset);
    for (CurvePointRow* row : editing.editor->rows()) EXPECT_TRUE(row->removeButton()->isVisible());
    click(*editing.row(1).removeButton());
    settle();
    const std::vector<CurvePoint> stored = pointsOf(rig.storedCurve(preset.id));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, pointsOf(preset)[0].id);
    EXPECT_EQ(stored[1].id, pointsOf(preset)[2].id);
    ASSERT_EQ(editing.editor->rows().size(), 2u);
    for (CurvePointRow* row : editing.editor->rows()) EXPECT_FALSE(row->removeButton()->isVisible());
    EXPECT_EQ(editing.label(1), QStringLiteral("P2"));
}

TEST(SensorCurveEditor, TheSensorPickerShowsASensorThisMachineLacksFirst) {
    ManagerRig rig(ManagerRig::defaultFans(),
                   {makeReading("cpu_peak", 61.2), makeReading("gpu_avg", 48.4),
                    // A hardware name is shown as it stands, never as markup.
                    [] {
                        TemperatureReading raw = makeReading("TC0P", 40.5);
                        raw.name = "<b>Die</b>";
                        return raw;
                    }()});
    const FanPreset preset = storeCurve(rig, {point(48, 0.2), point(65, 0.5), point(82, 1.0)}, "tc0x_missing");
    Editing editing(rig, preset);
    KelvMenuPicker& picker = *editing.editor->sensorPicker();
    ASSERT_EQ(picker.count(), 4);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("tc0x_missing"));
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(picker.itemText(1), QStringLiteral("CPU Peak (61°C)"));
    EXPECT_EQ(picker.itemText(3), QStringLiteral("<b>Die</b> (41°C)"));
    EXPECT_FALSE(editing.editor->sensorKnown());
    // The live temperature falls back to the primary reading.
    EXPECT_DOUBLE_EQ(editing.editor->liveTemperature(), 61.2);

    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Down);
    settle();
    const FanPreset chosen = rig.storedCurve(preset.id);
    const auto* curve = chosen.mode.as<PresetMode::SensorCurve>();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->sensorID, "cpu_peak");
    EXPECT_EQ(curve->points, pointsOf(preset));
    // The extra item is gone for good.
    EXPECT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_TRUE(editing.editor->sensorKnown());
}

double speedAt(double temperature, const std::vector<CurvePoint>& points) {
    return 1350 + FanCurveEngine::evaluateSpeedPercent(points, temperature) * (6250 - 1350);
}

TEST(SensorCurveEditor, TheLiveBadgeFallsBackTo50AndShowsNoNumberAsDashes) {
    const std::vector<CurvePoint> points = {point(48, 0.2), point(65, 0.5), point(82, 1.0)};
    {
        ManagerRig rig(ManagerRig::defaultFans(), {});
        Editing editing(rig, storeCurve(rig, points));
        EXPECT_DOUBLE_EQ(editing.editor->liveTemperature(), 50);
        EXPECT_EQ(editing.editor->badgeText(), QStringLiteral("50°C → 2503 RPM"));
        EXPECT_DOUBLE_EQ(editing.editor->liveSpeeds()->lowest, std::round(speedAt(50, points)));
    }
    ManagerRig rig;
    Editing editing(rig, storeCurve(rig, points, "gpu_avg"));
    struct Case {
        double celsius;
        QString badge;
    };
    const Case cases[] = {
        {48.4, QStringLiteral("48°C → 2365 RPM")},
        {20, QStringLiteral("20°C → 2330 RPM")},   // below the first point: its fraction
        {99, QStringLiteral("99°C → 6250 RPM")},   // above the last: its fraction
        {nan, QStringLiteral("--°C → -- RPM")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("--°C → 6250 RPM")},
    };
    for (const Case& c : cases) {
        rig.publish({makeReading("cpu_peak", 61.2), makeReading("gpu_avg", c.celsius)});
        EXPECT_EQ(editing.editor->badgeText(), c.badge) << c.celsius;
        EXPECT_EQ(editing.editor->liveBadge()->label(), c.badge);
    }
    // A reading that is no number evaluates no curve and draws no operating point.
    rig.publish({makeReading("cpu_peak", 61.2), makeReading("gpu_avg", nan)});
    EXPECT_FALSE(editing.editor->liveSpeeds());
    EXPECT_FALSE(editing.chart().operatingPoint());
}

// With the SMC out of reach nothing the badge or the chart would quote is
// known: no stand-in 50 °C, no speed in a default range, no operating point;
// all of it comes back with the readings.
TEST(SensorCurveEditor, TheBadgeAndTheChartQuoteNothingWhileTheSMCIsOutOfReach) {
    const std::vector<CurvePoint> points = {point(48, 0.2), point(65, 0.5), point(82, 1.0)};
    ManagerRig rig;
    Editing editing(rig, storeCurve(rig, points));
    KelvCapsulePill& badge = *editing.editor->liveBadge();
    const QString read = badge.label();
    ASSERT_FALSE(read.contains(QStringLiteral("--")));
    rig.loseSMC();
    EXPECT_EQ(badge.label(), QStringLiteral("--°C → -- RPM"));
    EXPECT_FALSE(editing.chart().operatingPoint());
    const CurveChartCanvas::Input& input = editing.chart().input();
    EXPECT_TRUE(CurveChartCanvas::readoutText(points[1], input.minRPM, input.maxRPM).endsWith(QStringLiteral("-- RPM")));

    rig.regainSMC();
    EXPECT_EQ(badge.label(), read);
    EXPECT_TRUE(editing.chart().operatingPoint());
}

// The chart draws in the look as it is now: the accent, and the surface its
// failsafe label is read against.
TEST(SensorCurveEditor, TheChartFollowsTheAccentAndTheSurface) {
    ManagerRig rig;
    Editing editing(rig, storeCurve(rig, {point(48, 0.2), point(82, 1.0)}));
    for (const AppearanceSurface surface : {AppearanceSurface::pureBlack, AppearanceSurface::pureLight}) {
        rig.state->setSurface(surface);
        rig.state->setTheme(surface == AppearanceSurface::pureBlack ? KelvTheme::mint : KelvTheme::arctic);
        EXPECT_EQ(editing.chart().input().surface, surface);
        EXPECT_EQ(editing.chart().input().accent, rig.state->accentColor());
    }
}

TEST(SensorCurveEditor, TheLiveBadgeShowsWhatTheFansWillRunEachInItsOwnRange) {
    // 61.2 °C on this curve is a fraction of 0.4329.
    const std::vector<CurvePoint> points = {point(48, 0.2), point(65, 0.5), point(82, 1.0)};
    ManagerRig rig({makeFan(0, 1200, 5600), makeFan(1, 1300, 5800)});
    Editing editing(rig, storeCurve(rig, points));
    // 1200 + 0.4329 × 4400 and 1300 + 0.4329 × 4500; over the shared 1200...5800 it would read 3192.
    EXPECT_EQ(editing.editor->badgeText(), QStringLiteral("61°C → 3105–3248 RPM"));
    // Fans that agree show one speed.
    rig.publishFans({makeFan(0, 1300, 5800), makeFan(1, 1300, 5800)});
    EXPECT_EQ(editing.editor->liveBadge()->label(), QStringLiteral("61°C → 3248 RPM"));
}

TEST(SensorCurveEditor, UnsavedEditsSurviveAnnouncementsOfOtherChanges) {
    ManagerRig rig;
    const FanPreset preset = storeCurve(rig, {point(48, 0.2), point(65, 0.5), point(82, 1.0)});
    Editing editing(rig, preset);
    const CurveChartCanvas::Geometry g = editing.chart().chartGeometry();
    press(editing.chart(), g.at(pointsOf(preset)[0]));
    moveTo(editing.chart(), QPointF(g.x(55), g.y(0.3)));
    ASSERT_DOUBLE_EQ(editing.draftPoints()[0].temperature, 55);

    // The popover's quick speed rewrites another preset; the list is announced whole.
    rig.state->updateQuickConstantRPM(3100);
    ASSERT_EQ(rig.stored(FanPreset::defaultGentleID())->mode, PresetMode::constantRPM(3100));
    EXPECT_DOUBLE_EQ(editing.draftPoints()[0].temperature, 55);
    // An assignment of the same list.
    rig.state->setPresets(PresetList(rig.state->presets()));
    EXPECT_DOUBLE_EQ(editing.draftPoints()[0].temperature, 55);
    EXPECT_DOUBLE_EQ(editing.row(0).stepper()->value(), 55);
    release(editing.chart(), QPointF(g.x(55), g.y(0.3)));
    EXPECT_DOUBLE_EQ(pointsOf(rig.storedCurve(preset.id))[0].temperature, 55);

    // A change of this very preset elsewhere replaces the draft, unsaved edits and all.
    press(editing.chart(), g.at(editing.draftPoints()[2]));
    moveTo(editing.chart(), QPointF(g.x(90), g.y(0.9)));
    FanPreset renamed = rig.storedCurve(preset.id);
    renamed.name = "Renamed";
    rig.state->saveEditedPreset(renamed);
    EXPECT_EQ(editing.pane->draft().value(), renamed);
    release(editing.chart(), QPointF(g.x(90), g.y(0.9)));
}

}  // namespace
}  // namespace kelvane::test
