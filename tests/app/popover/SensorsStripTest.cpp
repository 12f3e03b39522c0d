// The sensors strip: which readings become chips, the toggle's count, the
// expanded list (and its scrolling), the display modes, the one-time probe
// prompt, and numbers that are not numbers.
#include <limits>

#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "PopoverTestSupport.hpp"
#include "history/MenuBarThermalProbeCard.hpp"
#include "popover/AnimatedReveal.hpp"
#include "popover/ExpandedSensorList.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/ProbeReadyPrompt.hpp"
#include "popover/SensorScrollList.hpp"
#include "popover/SensorStripBox.hpp"
#include "popover/SensorsQuickStrip.hpp"
#include "popover/TempChipRow.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// Names the readings s0, s1 and so on with 40 + i °C each, so 16 readings run from 40 to 55 °C and
// no name matches a preferred chip.
std::vector<TemperatureReading> manyReadings(int count) {
    std::vector<TemperatureReading> readings;
    for (int i = 0; i < count; ++i) readings.push_back(makeReading("s" + std::to_string(i), 40 + i));
    return readings;
}

// Of the default readings cpu_peak 64.2, gpu_avg 52.3 and soc_die 57.9, only the first two become
// chips, rounded to 64° and 52°. The toggle still counts all three.
TEST(SensorsStrip, ChipsAndTheToggleCountingEveryReading) {
    PanelRig panel;
    panel.show();
    SensorsQuickStrip& strip = *panel.view->sensorsStrip();
    TempChipRow& chips = *strip.box()->chipRow();
    ASSERT_EQ(chips.chips().size(), 2u);
    EXPECT_EQ(chips.chips()[0].id, "cpu_peak");
    EXPECT_EQ(chips.chips()[1].id, "gpu_avg");
    EXPECT_EQ(chips.valueTexts(), (QStringList{QStringLiteral("64°"), QStringLiteral("52°")}));
    EXPECT_EQ(strip.titleText(), QStringLiteral("Core Temps"));
    EXPECT_EQ(strip.toggle()->label(), QStringLiteral("All 3"));
    // Switching the language relabels the toggle and title at once, and the later toggle checks
    // stay in Chinese.
    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(strip.toggle()->label(), QStringLiteral("全部 3 项"));
    EXPECT_EQ(strip.titleText(), QStringLiteral("核心温度"));

    // New readings reach the chips at the next publish.
    panel.rig.hardware->setReadings({makeReading("battery_temp", 31.5), makeReading("cpu_peak", 46.5),
                                     makeReading("x", std::numeric_limits<double>::quiet_NaN())});
    // The chips change only after this poll publishes. cpu_peak leads even though battery_temp
    // came first, and the half values round up: 46.5 shows 47°, 31.5 shows 32°.
    panel.rig.poll(*panel.state);
    ASSERT_EQ(chips.chips().size(), 2u);
    EXPECT_EQ(chips.valueTexts(), (QStringList{QStringLiteral("47°"), QStringLiteral("32°")}));
    // None of the four: the first four readings, a NaN shown as dashes.
    panel.rig.hardware->setReadings({makeReading("x", std::numeric_limits<double>::quiet_NaN()),
                                     makeReading("wifi_temp", 40)});
    panel.rig.poll(*panel.state);
    EXPECT_EQ(chips.valueTexts(), (QStringList{QStringLiteral("--"), QStringLiteral("40°")}));
    // No readings: an empty band of its padding.
    panel.rig.hardware->setReadings({});
    panel.rig.poll(*panel.state);
    // Settling ends the band's animation so its final height can be read. The 15 left is the
    // padding alone.
    panel.settle();
    EXPECT_TRUE(chips.chips().empty());
    EXPECT_EQ(chips.height(), 15);
    EXPECT_EQ(strip.toggle()->label(), QStringLiteral("全部 0 项"));
}

TEST(SensorsStrip, ExpandsIntoAScrollingListOfEveryReading) {
    PanelRig::Options options;
    options.readings = manyReadings(16);
    PanelRig panel(options);
    panel.show();
    SensorsQuickStrip& strip = *panel.view->sensorsStrip();
    // The height before expanding is kept so the test can later check that collapsing returns to
    // exactly it.
    const int collapsed = panel.view->height();
    EXPECT_FALSE(strip.listReveal()->isVisible());

    // The chip row toggles too; the list slides open over 0.18 s.
    QTest::mouseClick(strip.box()->chipRow(), Qt::LeftButton);
    // The click only sets the draft flag; the reveal then animates, and settle() ends it so
    // progress reads 1.
    EXPECT_TRUE(panel.view->drafts().showAllSensors());
    EXPECT_EQ(strip.listReveal()->animation()->duration(), 180);
    panel.settle();
    EXPECT_EQ(strip.listReveal()->progress(), 1);
    EXPECT_EQ(strip.toggle()->label(), QStringLiteral("Less"));
    SensorScrollList& list = *strip.expandedList()->list();
    EXPECT_EQ(list.readings().size(), 16u);
    // Sixteen rows are taller than the list, so it stops at 130 and shows a scroll indicator.
    EXPECT_EQ(list.height(), 130);
    EXPECT_FALSE(list.indicatorRect().isEmpty());
    // The panel's height follows the reveal asynchronously, so the test waits for it rather than
    // reading it at once.
    EXPECT_TRUE(waitUntil([&] { return panel.view->height() > collapsed; }));

    // The wheel scrolls it, not past its end.
    QWheelEvent wheel(QPointF(50, 50), list.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120 * 40),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A delta of -120 × 40 is forty notches down, far more than the content. The offset must clamp
    // at maximumOffset, which is positive because 16 rows overflow.
    QApplication::sendEvent(&list, &wheel);
    EXPECT_EQ(list.scrollOffset(), list.maximumOffset());
    EXPECT_GT(list.maximumOffset(), 0);

    // The link below the list opens the sensors tab.
    QTest::mouseClick(strip.expandedList()->monitorLink(), Qt::LeftButton);
    // The link selects the sensors tab and opens the manager once; managerOpens counts the
    // router's openings of that scene.
    EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::sensors);
    EXPECT_EQ(panel.managerOpens, 1);

    // The toggle, now labelled "Less", collapses the list, and the panel shrinks back to the
    // recorded height.
    QTest::mouseClick(strip.toggle(), Qt::LeftButton);
    panel.settle();
    EXPECT_FALSE(strip.listReveal()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return panel.view->height() == collapsed; }));
}

// The cases pin both ends of the bar. 95 °C and anything hotter fill the 44 maximum, and 31.3 °C
// or cooler stay at the 4 minimum. 60 °C lands at 22, and NaN gets 4.4, which matches neither end.
TEST(SensorsStrip, BarsOfTheListFollowTheTemperature) {
    struct Case {
        double celsius;
        double fill;
    };
    for (const Case& c : {Case{95, 44}, Case{120, 44}, Case{29.2, 4}, Case{31.3, 4}, Case{60, 22},
                          Case{std::numeric_limits<double>::quiet_NaN(), 4.4}}) {
        SCOPED_TRACE(c.celsius);
        EXPECT_NEAR(SensorScrollList::barFillWidth(c.celsius), c.fill, 0.01);
    }
}

TEST(SensorsStrip, DisplayModesChooseChipsCardOrBoth) {
    PanelRig panel;
    panel.show();
    SensorsQuickStrip& strip = *panel.view->sensorsStrip();
    SensorStripBox& box = *strip.box();
    EXPECT_TRUE(box.chipRow()->isVisible());
    EXPECT_FALSE(box.probeCard()->isVisible());

    // In probeOnly the chip row hides and the embedded card alone sets the box's height, so the
    // two must be equal.
    panel.state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::probeOnly);
    panel.settle();
    EXPECT_EQ(strip.titleText(), QStringLiteral("Thermal Probe"));
    EXPECT_FALSE(box.chipRow()->isVisible());
    EXPECT_TRUE(box.probeCard()->isVisible());
    EXPECT_TRUE(box.probeCard()->embedded());
    EXPECT_EQ(box.height(), box.probeCard()->height());

    // In both modes the stack is chips, divider, card. geometry().bottom() is the chip row's last
    // row, so bottom + 1 is the divider and bottom + 2 is the card's top.
    panel.state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::both);
    panel.settle();
    EXPECT_TRUE(box.chipRow()->isVisible());
    EXPECT_TRUE(box.probeCard()->isVisible());
    // The chips, a 1-pt divider, the card.
    EXPECT_EQ(box.probeCard()->y(), box.chipRow()->geometry().bottom() + 2);
    // The card opens the sensors tab.
    const QPointF onStrip = box.probeCard()->stripRect().center();
    // The click is aimed at the centre of the card's strip, the part that opens the sensors tab.
    QTest::mouseClick(box.probeCard(), Qt::LeftButton, {}, onStrip.toPoint());
    EXPECT_EQ(panel.managerOpens, 1);
    EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::sensors);
}

// The box and the expanded list are placed on whole points: each lies
// inside the strip, and its border shows on its bottom row as on its top
// row, in each layout, display mode and expansion.
TEST(SensorsStrip, TheBoxAndTheListShowTheirWholeBorder) {
    // Every layout, display mode and expansion is checked in turn on one panel, so each step sets
    // the mode and the expansion before settling.
    for (MenuBarLayoutStyle layout : {MenuBarLayoutStyle::compactWide, MenuBarLayoutStyle::classic}) {
        PanelRig::Options options;
        options.layout = layout;
        PanelRig panel(options);
        panel.show();
        SensorsQuickStrip& strip = *panel.view->sensorsStrip();
        for (MenuBarTempDisplayMode mode :
             {MenuBarTempDisplayMode::sensorsOnly, MenuBarTempDisplayMode::probeOnly, MenuBarTempDisplayMode::both}) {
            for (bool expanded : {false, true}) {
                SCOPED_TRACE(std::to_string(strip.width()) + " pt, mode " + std::to_string(static_cast<int>(mode)) +
                             (expanded ? ", expanded" : ""));
                panel.state->setMenuBarTempDisplayMode(mode);
                panel.view->drafts().setShowAllSensors(expanded);
                panel.settle();
                const QImage image = strip.grab().toImage();
                std::vector<QRect> edged = {strip.box()->geometry()};
                if (expanded)
                    edged.push_back(QRect(strip.listReveal()->pos(), strip.expandedList()->size()));
                for (const QRect& frame : edged) {
                    ASSERT_TRUE(strip.rect().contains(frame));
                    const int x = frame.center().x();
                    // The test samples the top and bottom rows at the centre column, plus a point
                    // just inside the left edge. A border must differ from the inside, and the
                    // bottom row may differ from the top by at most 6 in red plus blue.
                    const QColor top = image.pixelColor(x, frame.top());
                    const QColor bottom = image.pixelColor(x, frame.bottom());
                    const QColor inside = image.pixelColor(frame.left() + 1, frame.center().y());
                    EXPECT_NE(top, inside) << "no border at the top";
                    EXPECT_LE(std::abs(bottom.red() - top.red()) + std::abs(bottom.blue() - top.blue()), 6)
                        << "top " << top.name().toStdString() << ", bottom " << bottom.name().toStdString();
                }
            }
        }
    }
}

// Each answer runs on a fresh panel, since the prompt is shown only once per state.
TEST(SensorsStrip, TheProbePromptShowsOnceWhateverTheAnswer) {
    enum class Answer { show, chart, dismiss };
    for (Answer answer : {Answer::show, Answer::chart, Answer::dismiss}) {
        SCOPED_TRACE(static_cast<int>(answer));
        PanelRig panel;
        SensorsQuickStrip& strip = *panel.view->sensorsStrip();
        // Twenty-nine minutes recorded before the first showing are below what the prompt needs.
        recordMinutes(panel.rig, *panel.state, 29);
        panel.show();
        EXPECT_FALSE(strip.promptReveal()->isRevealed()) << "29 minutes are not enough";
        // The message then reports 45m, so the count follows this second call rather than adding
        // it to the first 29.
        recordMinutes(panel.rig, *panel.state, 45);
        panel.settle();
        ASSERT_TRUE(strip.promptReveal()->isVisible());
        EXPECT_EQ(strip.prompt()->message(), QStringLiteral("Probe ready · 45m logged"));
        // The height with the prompt open is kept, so the test can check that answers other than
        // show shrink the panel.
        const int withPrompt = panel.view->height();

        switch (answer) {
            case Answer::show:
                QTest::mouseClick(strip.prompt()->showButton(), Qt::LeftButton);
                // Show hides the prompt over 180 ms while the card starts growing in. Dismiss,
                // below, uses 150 ms.
                EXPECT_EQ(strip.promptReveal()->animation()->duration(), 180);
                EXPECT_EQ(strip.box()->cardAnimation()->state(), QAbstractAnimation::Running);
                break;
            case Answer::chart:
                QTest::mouseClick(strip.prompt()->chartButton(), Qt::LeftButton);
                EXPECT_EQ(panel.managerOpens, 1);
                EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::sensors);
                break;
            case Answer::dismiss:
                QTest::mouseClick(strip.prompt()->dismissButton(), Qt::LeftButton);
                EXPECT_EQ(strip.promptReveal()->animation()->duration(), 150);
                break;
        }
        panel.settle();
        // Every answer marks the prompt as seen, but only show switches the display mode to both.
        EXPECT_TRUE(panel.state->hasSeenProbeReadyPrompt());
        EXPECT_FALSE(strip.promptReveal()->isVisible());
        EXPECT_EQ(panel.state->menuBarTempDisplayMode(), answer == Answer::show ? MenuBarTempDisplayMode::both
                                                                                 : MenuBarTempDisplayMode::sensorsOnly);
        if (answer == Answer::show) {
            EXPECT_TRUE(strip.box()->probeCard()->isVisible());
        } else {
            EXPECT_LT(panel.view->height(), withPrompt);
        }

        // More history later: it stays away, also after reopening.
        recordMinutes(panel.rig, *panel.state, 150);
        // Reopening the panel with 150 more minutes recorded must not bring the prompt back.
        panel.hide();
        panel.show();
        EXPECT_FALSE(strip.promptReveal()->isVisible());
    }
}

}  // namespace
}  // namespace kelvane::test
