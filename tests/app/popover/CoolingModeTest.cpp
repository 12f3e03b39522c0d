// The cooling-mode picker: both layouts for any number of presets, the
// active mark, the header's subtitle, tooltips, and what a click does with
// and without the daemon.
#include <QTest>

#include <gtest/gtest.h>

#include "PopoverTestSupport.hpp"
#include "popover/CoolingModeSection.hpp"
#include "popover/ErrorBanner.hpp"
#include "popover/PresetButton.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvToolTip.hpp"

namespace kelvane::test {
namespace {

using Form = PresetButton::Form;

// Starts from the built-ins and appends "Mine 1", "Mine 2"… with constant speeds 3001, 3002… until
// count is reached. resize then trims the list when count is below the built-in count: 1 keeps
// only the first built-in, and 0 leaves it empty.
std::vector<FanPreset> presetList(std::size_t count) {
    std::vector<FanPreset> list = FanPreset::builtInPresets();
    for (int i = 1; list.size() < count; ++i) {
        FanPreset preset;
        preset.id = Uuid::random();
        preset.name = "Mine " + std::to_string(i);
        preset.symbol = "slider.horizontal.3";
        preset.mode = PresetMode::constantRPM(3000 + i);
        list.push_back(preset);
    }
    list.resize(count);
    return list;
}

// Rows of the items as laid out: the items sharing a top, top to bottom.
std::vector<std::vector<PresetButton*>> rowsOf(const std::vector<PresetButton*>& items) {
    std::vector<std::vector<PresetButton*>> rows;
    for (PresetButton* item : items) {
        // The items are taken in layout order, and a new row starts whenever an item's top differs
        // from the current row's first item.
        if (rows.empty() || rows.back().front()->y() != item->y()) rows.emplace_back();
        rows.back().push_back(item);
    }
    return rows;
}

TEST(CoolingModePicker, BothLayoutsForAnyNumberOfPresets) {
    struct Case {
        MenuBarLayoutStyle layout;
        std::size_t presets;
        std::vector<std::size_t> rowSizes;
        bool lastIsSlimBar;
    };
    // Classic pairs cards two per row, and an odd count ends in a slim bar of full width. Wide
    // puts up to five tiles in one row, and beyond five uses rows of three.
    const Case cases[] = {
        {MenuBarLayoutStyle::classic, 1, {1}, true},
        {MenuBarLayoutStyle::classic, 2, {2}, false},
        {MenuBarLayoutStyle::classic, 5, {2, 2, 1}, true},
        {MenuBarLayoutStyle::classic, 6, {2, 2, 2}, false},
        {MenuBarLayoutStyle::classic, 8, {2, 2, 2, 2}, false},
        {MenuBarLayoutStyle::compactWide, 1, {1}, false},
        {MenuBarLayoutStyle::compactWide, 2, {2}, false},
        {MenuBarLayoutStyle::compactWide, 5, {5}, false},
        {MenuBarLayoutStyle::compactWide, 6, {3, 3}, false},
        {MenuBarLayoutStyle::compactWide, 7, {3, 3, 1}, false},
        {MenuBarLayoutStyle::compactWide, 8, {3, 3, 2}, false},
        {MenuBarLayoutStyle::compactWide, 0, {}, false},
    };
    PanelRig panel;
    panel.show();
    CoolingModeSection& section = *panel.view->coolingModes();
    for (const Case& c : cases) {
        const bool classic = c.layout == MenuBarLayoutStyle::classic;
        SCOPED_TRACE((classic ? "classic, " : "wide, ") + std::to_string(c.presets));
        panel.state->setMenuBarLayoutStyle(c.layout);
        panel.state->setPresets(presetList(c.presets));
        // Settling after both changes lays out the new layout style and presets together.
        panel.settle();
        const auto& items = section.items();
        // A failed ASSERT here ends every case that follows, not just this one.
        ASSERT_EQ(items.size(), c.presets);
        const auto rows = rowsOf(items);
        ASSERT_EQ(rows.size(), c.rowSizes.size());
        for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), c.rowSizes[r]) << "row " << r;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool last = i + 1 == items.size();
            // Every wide item is a tile. Classic items are cards, except the last one in cases
            // whose count leaves it alone in its row.
            const Form expected = !classic ? Form::tile : (last && c.lastIsSlimBar) ? Form::slimBar : Form::card;
            EXPECT_EQ(items[i]->form(), expected) << "item " << i;
        }
        if (c.presets == 0) {
            // With no presets the section is only its header, about 14 points tall.
            EXPECT_NEAR(section.height(), 14, 1) << "the header alone";
            continue;
        }
        // Cells in a row share the width; the slim bar takes it whole.
        const int width = section.width();
        const auto& first = rows.front();
        // Classic has one column only for a single preset, otherwise two. Wide uses the preset
        // count up to five, then three. For example, wide with eight presets and a width of 300
        // gives (300 − 2 × 6) / 3 = 96.
        const int columns = classic ? (c.lastIsSlimBar && c.presets == 1 ? 1 : 2)
                                    : (c.presets <= 5 ? static_cast<int>(c.presets) : 3);
        const double spacing = classic ? 5.5 : 6;
        EXPECT_NEAR(first.front()->width(), (width - spacing * (columns - 1)) / columns, 1);
        EXPECT_EQ(first.front()->x(), 0);
        if (c.lastIsSlimBar) {
            EXPECT_EQ(items.back()->width(), width);
            if (c.presets > 1) {
                // QRect::bottom() is one pixel above the true edge, hence the −1. The gap between
                // the slim bar and the row above it is about 6.5.
                EXPECT_NEAR(items.back()->y() - rows[rows.size() - 2].front()->geometry().bottom() - 1, 6.5, 1);
            }
        }
        // A lone tile of the last row stands in the first column.
        if (!classic && c.presets == 7) {
            EXPECT_EQ(rows.back().front()->x(), 0);
        }
    }
}

TEST(CoolingModePicker, MarksTheActivePresetAndNamesIt) {
    PanelRig panel;
    panel.show();
    CoolingModeSection& section = *panel.view->coolingModes();
    // The default panel starts with five presets, laid out wide.
    ASSERT_EQ(section.items().size(), 5u);
    // The built-in set, wide: short names; the active one (Automatic) marked.
    EXPECT_EQ(section.items()[1]->content().shortName, QStringLiteral("Breeze"));
    EXPECT_EQ(section.items()[1]->content().name, QStringLiteral("Gentle Breeze"));
    EXPECT_TRUE(section.items()[0]->content().active);
    EXPECT_TRUE(section.items()[0]->highlight().isSelected);
    EXPECT_EQ(section.headerSubtitle(), QStringLiteral("macOS Native"));
    // The tooltip joins the full name and the speed with a middle dot.
    EXPECT_EQ(section.items()[1]->toolTip(), plainToolTip(QStringLiteral("Gentle Breeze · 2400 RPM")));
    EXPECT_EQ(section.items()[4]->content().subtitle, QStringLiteral("Max 6250 RPM"));

    // A click selects; the active mark and the header follow.
    QTest::mouseClick(section.items()[2], Qt::LeftButton);
    // The selection is applied through a poll, so its effects are checked only after that poll.
    panel.waitForPoll();
    EXPECT_EQ(panel.state->activePresetID(), FanPreset::defaultCoolCurveID());
    EXPECT_FALSE(section.items()[0]->content().active);
    EXPECT_TRUE(section.items()[2]->content().active);
    EXPECT_EQ(section.headerSubtitle(), QStringLiteral("CPU · 4 pts"));

    // Classic: the header has no subtitle; Chinese names are the long ones.
    panel.state->setMenuBarLayoutStyle(MenuBarLayoutStyle::classic);
    // Switching the language together with the layout checks the long Chinese name under classic.
    panel.state->setLanguage(AppLanguage::zhHans);
    panel.settle();
    EXPECT_EQ(section.headerSubtitle(), QString());
    EXPECT_EQ(section.items()[1]->content().name, QStringLiteral("微风常转"));
    EXPECT_EQ(section.customizeLink()->label(), QStringLiteral("自定义 ›"));

    // A preset without a built-in key shows its stored name everywhere.
    std::vector<FanPreset> presets = panel.state->presets();
    FanPreset mine = presets.back();
    mine.id = Uuid::random();
    // Clearing the built-in key leaves only the stored name. Markup is used to show that the text
    // is displayed as given, in both the full and the short name.
    mine.builtInKey.reset();
    mine.name = "<b>Night</b>";
    presets.push_back(mine);
    panel.state->setPresets(presets);
    panel.settle();
    EXPECT_EQ(section.items().back()->content().name, QStringLiteral("<b>Night</b>"));
    EXPECT_EQ(section.items().back()->content().shortName, QStringLiteral("<b>Night</b>"));
}

TEST(CoolingModePicker, WithoutTheDaemonOnlyAutomaticIsTaken) {
    PanelRig::Options options;
    options.daemonRunning = false;
    PanelRig panel(options);
    panel.show();
    CoolingModeSection& section = *panel.view->coolingModes();
    // Item 4 needs the daemon. The click is refused, automatic stays active, and the tour moves to
    // its helper-service step.
    QTest::mouseClick(section.items()[4], Qt::LeftButton);
    panel.settle();
    EXPECT_EQ(panel.state->activePresetID(), FanPreset::defaultAutoID());
    EXPECT_EQ(panel.state->lastError(), OptionalText(AppState::presetNeedsHelperText(AppLanguage::en)));
    EXPECT_EQ(panel.state->onboardingStep(), OnboardingStep::helperService);
    EXPECT_TRUE(panel.view->errorBanner()->isVisible());
    // Clicking the active automatic preset again re-applies it.
    QTest::mouseClick(section.items()[0], Qt::LeftButton);
    panel.settle();
    // Re-applying automatic clears the error, and the banner hides with it.
    EXPECT_FALSE(panel.state->lastError());
    EXPECT_FALSE(panel.view->errorBanner()->isVisible());
}

TEST(CoolingModePicker, CustomizeOpensTheCurvesTab) {
    PanelRig panel;
    panel.show();
    // Starting on another tab makes the switch to curves visible.
    panel.state->setSelectedWindowTab(AppState::SettingsTab::settings);
    QTest::mouseClick(panel.view->coolingModes()->customizeLink(), Qt::LeftButton);
    EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::curves);
    // One opening of the manager window per click of the link.
    EXPECT_EQ(panel.managerOpens, 1);
}

}  // namespace
}  // namespace kelvane::test
