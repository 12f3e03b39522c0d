// The fan-speed section and its bars: a drag or a click becomes a snapped,
// clamped speed that reaches AppState only at the end (shared or per fan),
// a refused speed is not left on screen, the read-outs by state, the chips
// and the split toggle, and what the bar draws at its edges.
#include <cmath>
#include <functional>
#include <limits>

#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "PopoverTestSupport.hpp"
#include "curves/FanPreset.hpp"
#include "popover/FanBarRow.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/InteractiveFanBar.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/QuickSpeedChipRow.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

int fanCommands(const PanelRig& panel) {
    return panel.rig.daemon->count(HelperAction::setAllFans) + panel.rig.daemon->count(HelperAction::setFan);
}

// The shared range of the default rig's two fans is 1350...6250.
TEST(FanSpeedDrag, ADragEndsInOneQuickSpeedSnappedAndClamped) {
    // Full rows, whose bars are an even number of points wide.
    PanelRig::Options options;
    options.layout = MenuBarLayoutStyle::classic;
    PanelRig panel(options);
    panel.show();
    ASSERT_EQ(panel.state->safeMinAllowedRPM(), 1350);
    ASSERT_EQ(panel.state->safeMaxAllowedRPM(), 6250);
    const int commandsBefore = fanCommands(panel);
    InteractiveFanBar& bar = panel.bar(0);

    QTest::mousePress(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.2));
    QTest::mouseMove(&bar, PanelRig::pointOn(bar, 0.6));
    QTest::mouseMove(&bar, QPoint(bar.width() + 40, bar.height() / 2));
    // While it runs the speed is only a draft, shown by every fan.
    PopoverDraftState& drafts = panel.view->drafts();
    EXPECT_TRUE(drafts.isDraggingSlider());
    EXPECT_EQ(drafts.sliderDraftRPM(), 6250);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(panel.bar(i).input().isDragging);
        EXPECT_EQ(panel.row(i).readoutTexts().front(), QStringLiteral("→ 6250 RPM"));
    }
    EXPECT_EQ(panel.state->quickConstantRPM(), 2400);
    QApplication::processEvents();
    EXPECT_EQ(fanCommands(panel), commandsBefore);

    // Let go half-way: (1350 + 0.5 × 4900) / 50 = 76, so 3800.
    ASSERT_EQ(bar.width() % 2, 0);
    QTest::mouseMove(&bar, PanelRig::pointOn(bar, 0.5));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.5));
    panel.waitForPoll();
    EXPECT_FALSE(drafts.isDraggingSlider());
    EXPECT_EQ(panel.state->quickConstantRPM(), 3800);
    EXPECT_EQ(panel.state->activePresetID(), FanPreset::defaultGentleID());
    ASSERT_GT(fanCommands(panel), commandsBefore);
    EXPECT_EQ(*panel.rig.daemon->sent().back().request.targets(), (std::vector<double>{3800, 3800}));
    EXPECT_FALSE(panel.bar(1).input().isDragging);

    // Beyond the left end: the range's start.
    QTest::mousePress(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.3));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(-30, 5));
    panel.waitForPoll();
    EXPECT_EQ(panel.state->quickConstantRPM(), 1350);
}

TEST(FanSpeedDrag, AClickWithoutMovementIsAChangeAndAnEnd) {
    PanelRig panel;
    panel.show();
    InteractiveFanBar& bar = panel.bar(1);
    std::vector<double> changes, ends;
    QObject::connect(&bar, &InteractiveFanBar::dragChanged, [&](double f) { changes.push_back(f); });
    QObject::connect(&bar, &InteractiveFanBar::dragEnded, [&](double f) { ends.push_back(f); });
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width(), bar.height() / 2));
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(changes.front(), 1);
    EXPECT_EQ(ends.front(), 1);
    panel.waitForPoll();
    EXPECT_EQ(panel.state->quickConstantRPM(), 6250);
    EXPECT_EQ(panel.view->drafts().sliderDraftRPM(), 6250);
}

TEST(FanSpeedDrag, SplitModeDragsOneFanInItsOwnRange) {
    PanelRig panel;
    panel.show();
    QTest::mouseClick(panel.view->fanSpeeds()->splitToggle(), Qt::LeftButton);
    panel.waitForPoll();
    ASSERT_TRUE(panel.state->independentFanControl());
    EXPECT_TRUE(panel.view->fanSpeeds()->showsHint());
    EXPECT_FALSE(panel.view->fanSpeeds()->chipRow()->isVisible());
    // Split on gave each fan the quick speed.
    EXPECT_EQ(panel.state->manualFanRPMs(), (FanRPMMap{{0, 2400}, {1, 2400}}));

    InteractiveFanBar& left = panel.bar(0);
    QTest::mousePress(&left, Qt::LeftButton, {}, PanelRig::pointOn(left, 0.5));
    QTest::mouseMove(&left, QPoint(left.width() + 10, 5));
    EXPECT_EQ(panel.view->drafts().draggingFanID(), 0);
    EXPECT_FALSE(panel.view->drafts().isDraggingSlider());
    EXPECT_TRUE(left.input().isDragging);
    EXPECT_FALSE(panel.bar(1).input().isDragging) << "the right fan's row stays as it was";
    QTest::mouseRelease(&left, Qt::LeftButton, {}, QPoint(left.width() + 10, 5));
    panel.waitForPoll();
    // Fan 0's own range ends at 6000, not at the shared 6250.
    EXPECT_EQ(panel.state->manualFanRPMs(), (FanRPMMap{{0, 6000}, {1, 2400}}));
    EXPECT_EQ(panel.state->quickConstantRPM(), 2400);
    EXPECT_FALSE(panel.view->drafts().draggingFanID());
    EXPECT_EQ(panel.view->drafts().splitDraftRPMs().at(0), 6000);
}

TEST(FanSpeedDrag, SplitOnStartsEveryFanAtTheQuickSpeedOfThatMoment) {
    // The start-up refresh saw a quick speed of 2400; the person then chose 3600 and Auto.
    PanelRig panel;
    panel.show();
    QTest::mouseClick(panel.view->fanSpeeds()->chipRow()->chips()[1], Qt::LeftButton);
    panel.waitForPoll();
    ASSERT_EQ(panel.state->quickConstantRPM(), 3600);
    panel.state->selectPreset(FanPreset::defaultAutoID(), true);
    panel.waitForPoll();

    QTest::mouseClick(panel.view->fanSpeeds()->splitToggle(), Qt::LeftButton);
    panel.waitForPoll();
    InteractiveFanBar& left = panel.bar(0);
    QTest::mouseClick(&left, Qt::LeftButton, {}, QPoint(left.width(), left.height() / 2));
    panel.waitForPoll();
    // The right fan runs the speed last chosen, not the one of the start.
    EXPECT_EQ(panel.state->manualFanRPMs(), (FanRPMMap{{0, 6000}, {1, 3600}}));
    EXPECT_EQ(*panel.rig.daemon->sent().back().request.targets(), (std::vector<double>{6000, 3600}));
}

TEST(FanSpeedDrag, ARefusedSpeedDoesNotStayOnScreen) {
    PanelRig::Options options;
    options.daemonRunning = false;
    // The gentle preset (the quick speeds') is the active one.
    options.settings = {{K::activePresetID, QString::fromStdString(FanPreset::defaultGentleID().text())}};
    PanelRig panel(options);
    panel.show();
    ASSERT_FALSE(panel.state->helperRunning());
    QuickSpeedChipRow& chips = *panel.view->fanSpeeds()->chipRow();
    ASSERT_EQ(chips.speeds(), (std::vector<double>{2000, 3600, 5600}));

    // A chip without the daemon: refused, the error shows, no chip lights.
    QTest::mouseClick(chips.chips()[1], Qt::LeftButton);
    panel.settle();
    EXPECT_EQ(panel.state->lastError(), OptionalText(AppState::speedNeedsHelperText(AppLanguage::en)));
    EXPECT_EQ(panel.view->drafts().sliderDraftRPM(), 2400);
    for (KelvCapsulePill* chip : chips.chips()) EXPECT_FALSE(chip->isSelected());

    // A drag likewise: released, the rows go back to the fans' own speeds.
    InteractiveFanBar& bar = panel.bar(0);
    QTest::mousePress(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.25));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.25));
    EXPECT_EQ(panel.view->drafts().sliderDraftRPM(), 2400);
    EXPECT_EQ(panel.state->quickConstantRPM(), 2400);
    EXPECT_FALSE(bar.input().isDragging);
    EXPECT_EQ(fanCommands(panel), 0);
}

// Each way a drag can lose its release drops it: the draft goes, and a late
// release applies nothing.
TEST(FanSpeedDrag, ADragLosesItsReleaseWhenThePanelHidesAnotherWindowTakesOverOrItsRowGoes) {
    struct Case {
        const char* name;
        // Whether the panel is the active window when the drag starts (an
        // active panel that hides is also deactivated, the next case).
        bool active;
        std::function<void(PanelRig&, QWidget& other)> lose;
    };
    const Case cases[] = {
        {"the panel hides", false, [](PanelRig& panel, QWidget&) { panel.hide(); }},
        {"another window becomes active", true,
         [](PanelRig& panel, QWidget& other) {
             other.show();
             other.activateWindow();
             ASSERT_TRUE(waitUntil([&] { return !panel.view->isActiveWindow(); }));
         }},
        {"a third fan appears and the rows are built anew", false,
         [](PanelRig& panel, QWidget&) {
             panel.rig.hardware->setFans(
                 {makeFan(0, 1350, 6000), makeFan(1, 1400, 6250), makeFan(2, 1400, 6250)});
             panel.rig.poll(*panel.state);
             ASSERT_EQ(panel.view->fanSpeeds()->rows().size(), 3u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig panel;
        panel.show();
        QWidget other;
        QWidget& active = c.active ? static_cast<QWidget&>(*panel.view) : other;
        active.show();
        active.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return panel.view->isActiveWindow() == c.active; }));
        QPointer<InteractiveFanBar> bar = &panel.bar(0);
        QTest::mousePress(bar, Qt::LeftButton, {}, PanelRig::pointOn(*bar, 0.8));
        ASSERT_TRUE(panel.view->drafts().isDraggingSlider());

        c.lose(panel, other);
        EXPECT_FALSE(panel.view->drafts().isDraggingSlider());
        for (FanBarRow* row : panel.view->fanSpeeds()->rows()) EXPECT_FALSE(row->bar()->input().isDragging);
        if (bar) {
            EXPECT_FALSE(bar->isPressed());
            QTest::mouseRelease(bar, Qt::LeftButton, {}, PanelRig::pointOn(*bar, 0.8));
        }
        panel.waitForPoll();
        EXPECT_EQ(panel.state->quickConstantRPM(), 2400);
        EXPECT_EQ(fanCommands(panel), 0);
    }
}

TEST(FanSpeedDrag, TheQuickSpeedRangeIsWhatTheSettingsKeep) {
    // Fans that reach 7200: the shared bars end where a stored speed survives.
    PanelRig::Options options;
    options.fans = {makeFan(0, 1000, 7200), makeFan(1, 1000, 7100)};
    PanelRig panel(options);
    panel.show();
    InteractiveFanBar& bar = panel.bar(0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width(), 5));
    panel.waitForPoll();
    EXPECT_EQ(panel.state->quickConstantRPM(), 7000);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(0, 5));
    panel.waitForPoll();
    EXPECT_EQ(panel.state->quickConstantRPM(), 1200);
    // The chips lie in the same range.
    const auto speeds = panel.view->fanSpeeds()->chipRow()->speeds();
    EXPECT_EQ(speeds, (std::vector<double>{2000, 3900, 6100}));
}

TEST(FanSpeedDrag, ChipsApplyAndLightUnderTheGentlePreset) {
    PanelRig panel;
    panel.show();
    QuickSpeedChipRow& chips = *panel.view->fanSpeeds()->chipRow();
    ASSERT_EQ(chips.speeds(), (std::vector<double>{2000, 3600, 5600}));
    for (KelvCapsulePill* chip : chips.chips()) EXPECT_FALSE(chip->isSelected());
    EXPECT_EQ(chips.chips()[2]->label(), QStringLiteral("5600 RPM"));
    QTest::mouseClick(chips.chips()[2], Qt::LeftButton);
    panel.waitForPoll();
    EXPECT_EQ(panel.state->quickConstantRPM(), 5600);
    EXPECT_TRUE(chips.chips()[2]->isSelected());
    EXPECT_FALSE(chips.chips()[0]->isSelected());
    // 39 RPM away still lights it; 40 does not.
    panel.state->setQuickConstantRPM(5639);
    EXPECT_TRUE(chips.chips()[2]->isSelected());
    panel.state->setQuickConstantRPM(5640);
    EXPECT_FALSE(chips.chips()[2]->isSelected());
    // Another preset: no chip lights.
    panel.state->setQuickConstantRPM(5600);
    panel.state->selectPreset(FanPreset::defaultAutoID(), true);
    panel.waitForPoll();
    EXPECT_FALSE(chips.chips()[2]->isSelected());
}

TEST(FanSpeedSectionForms, RowsCellsToggleAndNotice) {
    struct Case {
        const char* name;
        MenuBarLayoutStyle layout;
        int fans;
        bool compact;
        bool toggle;
    };
    const Case cases[] = {
        {"wide, two fans", MenuBarLayoutStyle::compactWide, 2, true, true},
        {"classic, two fans", MenuBarLayoutStyle::classic, 2, false, true},
        {"wide, three fans", MenuBarLayoutStyle::compactWide, 3, false, true},
        {"wide, one fan", MenuBarLayoutStyle::compactWide, 1, false, false},
        {"no fans", MenuBarLayoutStyle::compactWide, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig::Options options;
        options.layout = c.layout;
        options.fans.clear();
        for (int i = 0; i < c.fans; ++i) options.fans.push_back(makeFan(i, 1200, 6000));
        PanelRig panel(options);
        panel.show();
        FanSpeedSection& section = *panel.view->fanSpeeds();
        ASSERT_EQ(section.rows().size(), static_cast<std::size_t>(c.fans));
        EXPECT_EQ(section.usesCompactCells(), c.compact);
        for (FanBarRow* row : section.rows()) EXPECT_EQ(row->isCompact(), c.compact);
        EXPECT_EQ(section.splitToggle()->isVisible(), c.toggle);
        EXPECT_EQ(section.showsEmptyNotice(), c.fans == 0);
        EXPECT_EQ(section.chipRow()->isVisible(), c.fans > 0);
        EXPECT_EQ(section.badgeText(), QStringLiteral("Auto"));
        if (c.compact) {
            // Side by side, each half of the card.
            EXPECT_EQ(section.rows()[0]->y(), section.rows()[1]->y());
            EXPECT_LT(section.rows()[0]->geometry().right(), section.rows()[1]->x());
            EXPECT_EQ(section.rows()[0]->nameText(), QStringLiteral("Left"));
        } else if (c.fans == 2) {
            EXPECT_LT(section.rows()[0]->geometry().bottom(), section.rows()[1]->y());
            EXPECT_EQ(section.rows()[0]->nameText(), QStringLiteral("Left Fan"));
        } else if (c.fans == 3) {
            EXPECT_EQ(section.rows()[2]->nameText(), QStringLiteral("Fan 3"));
        }
    }
}

TEST(FanSpeedSectionForms, TheBadgeFollowsTheModeAndTheFailsafe) {
    PanelRig panel;
    panel.show();
    FanSpeedSection& section = *panel.view->fanSpeeds();
    panel.state->updateQuickConstantRPM(3000);
    panel.waitForPoll();
    EXPECT_EQ(section.badgeText(), QStringLiteral("Constant"));
    panel.state->setIndependentFanControl(true);
    panel.waitForPoll();
    EXPECT_EQ(section.badgeText(), QStringLiteral("Split"));
    EXPECT_EQ(section.splitToggle()->label(), QStringLiteral("Split"));
    EXPECT_TRUE(section.splitToggle()->isSelected());
    panel.state->setEmergencyActive(true);
    EXPECT_EQ(section.badgeText(), QStringLiteral("Failsafe"));
    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(section.badgeText(), QStringLiteral("高温熔断"));
    EXPECT_EQ(section.splitToggle()->label(), QStringLiteral("独立调速"));
}

// One fan in the classic layout (a full row) and one compact cell.
FanSnapshot fanAt(FanMode mode, double actual, double target) {
    FanSnapshot fan = makeFan(0, 1200, 6000, mode, actual);
    fan.targetRPM = target;
    return fan;
}

TEST(FanRowReadout, ShowsTheDraftTheIdleFanOrTheSpeedWithItsTarget) {
    PanelRig::Options options;
    options.layout = MenuBarLayoutStyle::classic;
    options.fans = {fanAt(FanMode::auto_, 1800, 1800)};
    PanelRig panel(options);
    panel.show();
    FanBarRow& row = panel.row(0);
    // 1800 of 1200...6000 is 12.5 %, shown as 13 (halves away from zero).
    EXPECT_EQ(row.readoutTexts(), (QStringList{QStringLiteral("1800 RPM"), QStringLiteral("13%")}));

    struct Case {
        double actual;
        bool arrow;
    };
    for (const Case& c : {Case{2950, false}, Case{2920, false}, Case{2900, true}}) {
        SCOPED_TRACE(c.actual);
        row.setFan(fanAt(FanMode::manual, c.actual, 3000), 1);
        const QStringList texts = row.readoutTexts();
        EXPECT_EQ(texts.front() == QStringLiteral("→ 3000"), c.arrow);
        EXPECT_EQ(texts.size(), c.arrow ? 3 : 2);
    }

    row.setFan(fanAt(FanMode::auto_, 0, 0), 1);
    EXPECT_EQ(row.readoutTexts(), QStringList{QStringLiteral("Idle 0 RPM")});
    EXPECT_TRUE(row.bar()->input().isSilentIdle);
    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(row.readoutTexts(), QStringList{QStringLiteral("静音停转")});

}

// A speed that cannot be read is never shown as one: no number, no percentage, no knob.
TEST(FanRowReadout, AnUnreadableSpeedShowsDashesAndNoKnob) {
    constexpr double unread = std::numeric_limits<double>::quiet_NaN();
    for (const MenuBarLayoutStyle layout : {MenuBarLayoutStyle::classic, MenuBarLayoutStyle::compactWide}) {
        const bool compact = layout == MenuBarLayoutStyle::compactWide;
        SCOPED_TRACE(compact ? "cell" : "row");
        PanelRig::Options options;
        options.layout = layout;
        options.fans = {fanAt(FanMode::auto_, unread, 3000), fanAt(FanMode::auto_, 2400, 2400)};
        options.fans[1].id = 1;
        // Pure black: the white knob is the only white the bar draws.
        options.settings = {{K::surface, QStringLiteral("pure_black")}};
        PanelRig panel(options);
        panel.show();
        EXPECT_EQ(panel.row(0).readoutTexts(),
                  compact ? (QStringList{QStringLiteral("--"), QStringLiteral("--")})
                          : (QStringList{QStringLiteral("-- RPM"), QStringLiteral("--")}));
        const auto whitePixels = [](InteractiveFanBar& bar) {
            const QImage image = bar.grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > 245) ++count;
            return count;
        };
        EXPECT_EQ(whitePixels(panel.bar(0)), 0) << "a knob on a fan whose speed is unknown";
        EXPECT_GT(whitePixels(panel.bar(1)), 0);

        // A drag still sets a speed, with its knob and figures.
        InteractiveFanBar& bar = panel.bar(0);
        QTest::mousePress(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 1));
        EXPECT_GT(whitePixels(bar), 0);
        EXPECT_EQ(panel.row(0).readoutTexts().back(), QStringLiteral("100%"));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 1));
        panel.waitForPoll();
    }
}

TEST(FanRowReadout, CompactCellsShowNoUnitAndNoArrow) {
    PanelRig::Options options;
    options.fans = {fanAt(FanMode::manual, 2900, 3000), fanAt(FanMode::auto_, 0, 0)};
    options.fans[1].id = 1;
    PanelRig panel(options);
    panel.show();
    ASSERT_TRUE(panel.row(0).isCompact());
    EXPECT_EQ(panel.row(0).readoutTexts(), (QStringList{QStringLiteral("2900"), QStringLiteral("35%")}));
    EXPECT_EQ(panel.row(1).readoutTexts(), QStringList{QStringLiteral("Idle")});
    EXPECT_EQ(panel.row(0).icon()->isAnimating(), true);

    InteractiveFanBar& bar = panel.bar(1);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width(), 5));
    // A draft wakes the idle cell: the arrow and the range's fraction.
    EXPECT_EQ(panel.row(1).readoutTexts(), (QStringList{QStringLiteral("→ 6000"), QStringLiteral("100%")}));
    EXPECT_FALSE(bar.input().isSilentIdle);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.width(), 5));
    panel.waitForPoll();

    // The fan icons turn only while the panel shows.
    panel.hide();
    EXPECT_FALSE(panel.row(0).icon()->isAnimating());
}

TEST(InteractiveFanBarShape, EdgesOfTheKnobAndTheFill) {
    InteractiveFanBar::Input input;
    // The knob stays on the track at both ends.
    input.targetProgress = 0;
    EXPECT_EQ(InteractiveFanBar::shapeFor(input, 0, 200).knobCentreX, 4.5);
    input.targetProgress = 1;
    EXPECT_EQ(InteractiveFanBar::shapeFor(input, 0, 200).knobCentreX, 200 - 4.5);
    // No speed and not idle: the fill is still 0.8 of the knob.
    input.actualProgress = 0;
    EXPECT_DOUBLE_EQ(InteractiveFanBar::shapeFor(input, 0, 200).fillWidth, 7.2);
    EXPECT_DOUBLE_EQ(InteractiveFanBar::shapeFor(input, 1, 200).fillWidth, 9.2);
    EXPECT_EQ(InteractiveFanBar::shapeFor(input, 1, 200).thickness, 7.5);
    // Idle: a 5-pt stub, until a drag starts.
    input.isSilentIdle = true;
    input.targetProgress = 0.5;
    EXPECT_EQ(InteractiveFanBar::shapeFor(input, 0, 200).fillWidth, 5);
    input.isDragging = true;
    const InteractiveFanBar::Shape dragging = InteractiveFanBar::shapeFor(input, 0, 200);
    EXPECT_EQ(dragging.fillWidth, 100);
    EXPECT_EQ(dragging.knobDiameter, 13);
    EXPECT_EQ(dragging.knobBorderOpacity, 0.95);
    // Manual makes the border strong; otherwise it is light until hovered.
    InteractiveFanBar::Input automatic;
    EXPECT_EQ(InteractiveFanBar::shapeFor(automatic, 0, 100).knobBorderOpacity, 0.45);
    automatic.isManual = true;
    EXPECT_EQ(InteractiveFanBar::shapeFor(automatic, 0, 100).knobBorderOpacity, 0.95);

    // Widths of 0 and 1 count as 1; nothing divides by zero.
    for (double width : {0.0, 1.0}) {
        EXPECT_EQ(InteractiveFanBar::fractionAt(0.4, width), 0.4);
        EXPECT_EQ(InteractiveFanBar::fractionAt(3, width), 1);
    }
    EXPECT_EQ(InteractiveFanBar::fractionAt(-20, 200), 0);
    EXPECT_EQ(InteractiveFanBar::fractionAt(260, 200), 1);
}

TEST(InteractiveFanBarShape, TheFillEasesBackAfterADragAndFollowsItDuring) {
    PanelRig panel;
    panel.show();
    InteractiveFanBar& bar = panel.bar(0);
    const qreal resting = bar.shownFillWidth();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.width(), 5));
    EXPECT_EQ(bar.shownFillWidth(), InteractiveFanBar::shapeFor(bar.input(), 0, bar.width()).fillWidth);
    EXPECT_EQ(bar.fillAnimation()->state(), QAbstractAnimation::Stopped);
    const qreal dragged = InteractiveFanBar::shapeFor(bar.input(), 0, bar.width()).fillWidth;
    EXPECT_GT(dragged, resting);
    // The release (refused or not) hands the fill back to the actual speed over 0.3 s.
    panel.rig.daemon->setUnreachable(true);
    panel.state->setHelperRunning(false);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.width(), 5));
    EXPECT_EQ(bar.fillAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(bar.fillAnimation()->duration(), 300);
    EXPECT_EQ(bar.fillAnimation()->startValue().toReal(), dragged);
    bar.fillAnimation()->setCurrentTime(300);
    EXPECT_NEAR(bar.shownFillWidth(), resting, 0.01);
}

}  // namespace
}  // namespace kelvane::test
