// The curves tab against a real AppState: which preset is selected when it
// comes on screen, selecting rows (never activating), creating and deleting
// custom presets (built-ins cannot be deleted), and the edge cases of the
// selection.
#include "ManagerTestSupport.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/PresetDraft.hpp"
#include "manager/PresetSidebar.hpp"
#include "manager/PresetSidebarRow.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane::test {
namespace {

// Collects the ids of the lit rows in sidebar order and is empty when none is lit, so comparing it
// with a one-element vector proves that exactly one row is selected.
std::vector<Uuid> selectedRows(const PresetSidebar& sidebar) {
    std::vector<Uuid> selected;
    for (const PresetSidebarRow* row : sidebar.rows())
        if (row->isSelectedRow()) selected.push_back(row->presetID());
    return selected;
}

// A view that is only constructed sits on the built-in cool curve. Staging it moves the selection,
// the lit row and the pane to the active preset, which in this rig is defaultAutoID.
TEST(CurveEditorView, ComingOnScreenItSelectsTheActivePreset) {
    ManagerRig rig;
    auto* view = new CurveEditorView(*rig.state);
    // Built: the selection starts at the built-in cool curve.
    EXPECT_EQ(view->selectedPresetID(), FanPreset::defaultCoolCurveID());
    Stage shown(view, kTabSize);
    EXPECT_EQ(view->selectedPresetID(), FanPreset::defaultAutoID());
    EXPECT_EQ(selectedRows(*view->sidebar()), std::vector<Uuid>{FanPreset::defaultAutoID()});
    ASSERT_NE(view->detailPane(), nullptr);
    EXPECT_EQ(view->detailPane()->presetID(), FanPreset::defaultAutoID());

    // An active id that names no preset leaves the cool curve selected.
    rig.state->setActivePresetID(Uuid::random());
    // This second view shares the same state and is staged after the active id was replaced by one
    // that no preset has, so it keeps the selection it had when constructed.
    auto* other = new CurveEditorView(*rig.state);
    Stage otherShown(other, kTabSize);
    EXPECT_EQ(other->selectedPresetID(), FanPreset::defaultCoolCurveID());
}

TEST(CurveEditorView, ARowSelectsWhatThePaneEditsAndNeverActivates) {
    ManagerRig rig;
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    PresetSidebarRow* cool = view->sidebar()->row(FanPreset::defaultCoolCurveID());
    ASSERT_NE(cool, nullptr);
    // The click selects the cool curve for editing only: the active id stays Automatic and the
    // active marker stays on Automatic's row.
    click(*cool);
    settle();
    EXPECT_EQ(view->selectedPresetID(), FanPreset::defaultCoolCurveID());
    EXPECT_EQ(view->detailPane()->presetID(), FanPreset::defaultCoolCurveID());
    EXPECT_EQ(rig.state->activePresetID(), FanPreset::defaultAutoID());
    EXPECT_TRUE(view->sidebar()->row(FanPreset::defaultAutoID())->isActiveRow());
    EXPECT_FALSE(cool->isActiveRow());
    EXPECT_EQ(selectedRows(*view->sidebar()), std::vector<Uuid>{FanPreset::defaultCoolCurveID()});
}

TEST(CurveEditorView, NewPresetCreatesAndSelectsACustomCurveThatCanBeDeleted) {
    ManagerRig rig;
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    PresetSidebar& sidebar = *view->sidebar();
    // Automatic is selected on showing and is built-in, so Delete starts hidden.
    EXPECT_FALSE(sidebar.deleteButton()->isVisible());
    // Counted before any click so the sizes below read as offsets: one preset made gives before +
    // 1 and two give before + 2.
    const std::size_t before = rig.state->presets().size();

    click(*sidebar.newPresetButton());
    settle();
    ASSERT_EQ(rig.state->presets().size(), before + 1);
    // New presets are appended, so back() is the one just made; making it selects it but leaves
    // the active preset alone.
    const FanPreset created = rig.state->presets().back();
    EXPECT_EQ(created.name, "Custom Curve 1");
    EXPECT_EQ(view->selectedPresetID(), created.id);
    EXPECT_EQ(view->detailPane()->presetID(), created.id);
    EXPECT_EQ(rig.state->activePresetID(), FanPreset::defaultAutoID());
    EXPECT_TRUE(sidebar.deleteButton()->isVisible());
    EXPECT_EQ(sidebar.rows().size(), before + 1);

    click(*sidebar.newPresetButton());
    settle();
    // The number in the default name goes up with each preset made, so the second one is Custom
    // Curve 2.
    EXPECT_EQ(rig.state->presets().back().name, "Custom Curve 2");

    // Delete takes the preset in the pane and selects the active one.
    click(*sidebar.deleteButton());
    settle();
    // Two were made and the selected second one was deleted, which leaves before + 1. The
    // selection falls back to the active Automatic, a built-in, so Delete hides again.
    EXPECT_EQ(rig.state->presets().size(), before + 1);
    EXPECT_EQ(view->selectedPresetID(), FanPreset::defaultAutoID());
    EXPECT_FALSE(sidebar.deleteButton()->isVisible());
    EXPECT_EQ(sidebar.rows().size(), before + 1);
}

TEST(CurveEditorView, BuiltInPresetsNeverShowDelete) {
    ManagerRig rig;
    // Made before the view so that its sidebar has a row for it from the start.
    const FanPreset custom = *rig.state->createCustomPreset();
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    // Each built-in is clicked in turn, and the streamed name tells which one left Delete showing.
    for (const FanPreset& preset : FanPreset::builtInPresets()) {
        click(*view->sidebar()->row(preset.id));
        settle();
        EXPECT_FALSE(view->sidebar()->deleteButton()->isVisible()) << preset.name;
    }
    click(*view->sidebar()->row(custom.id));
    settle();
    EXPECT_TRUE(view->sidebar()->deleteButton()->isVisible());
    // And the state refuses a built-in even if asked.
    rig.state->deletePreset(FanPreset::defaultCoolCurveID());
    EXPECT_TRUE(rig.stored(FanPreset::defaultCoolCurveID()));
}

TEST(CurveEditorView, DeletingTheActiveCustomPresetSelectsAutomatic) {
    ManagerRig rig;
    const FanPreset custom = *rig.state->createCustomPreset();
    // The true argument makes the preset active as well as selected, as the assert checks, so the
    // view opens on it with Delete showing.
    rig.state->selectPreset(custom.id, true);
    ASSERT_EQ(rig.state->activePresetID(), custom.id);
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    ASSERT_EQ(view->selectedPresetID(), custom.id);
    click(*view->sidebar()->deleteButton());
    settle();
    // Deleting the active preset removes it and moves both the active id and the editor's
    // selection to Automatic.
    EXPECT_FALSE(rig.stored(custom.id));
    EXPECT_EQ(rig.state->activePresetID(), FanPreset::defaultAutoID());
    EXPECT_EQ(view->selectedPresetID(), FanPreset::defaultAutoID());
    EXPECT_EQ(view->detailPane()->presetID(), FanPreset::defaultAutoID());
}

TEST(CurveEditorView, ASelectionNamingNoPresetShowsTheFirstWithNoRowLit) {
    ManagerRig rig;
    const FanPreset custom = *rig.state->createCustomPreset();
    // The custom preset first in the list: Delete follows it.
    PresetList reordered = rig.state->presets();
    // Rotating with end() - 1 as the middle moves the last element to the front: with built-ins A,
    // B, C and the appended custom X, the list [A, B, C, X] becomes [X, A, B, C].
    std::rotate(reordered.begin(), reordered.end() - 1, reordered.end());
    rig.state->setPresets(reordered);
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    // No preset has this id, so the pane falls back to the first preset in the list and no row is
    // lit. Delete shows because that first preset is the custom one.
    view->select(Uuid::random());
    settle();
    ASSERT_NE(view->detailPane(), nullptr);
    EXPECT_EQ(view->detailPane()->presetID(), custom.id);
    EXPECT_TRUE(selectedRows(*view->sidebar()).empty());
    EXPECT_TRUE(view->sidebar()->deleteButton()->isVisible());
}

TEST(CurveEditorView, AnEmptyListShowsNothingButNewPresetStillWorks) {
    ManagerRig rig;
    // Every preset is removed, built-ins included, before the view is made.
    rig.state->setPresets({});
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    EXPECT_TRUE(view->sidebar()->rows().empty());
    // With nothing to show there is no pane at all, so detailPane() must be checked for null
    // before it is used.
    EXPECT_EQ(view->detailPane(), nullptr);
    EXPECT_FALSE(view->sidebar()->deleteButton()->isVisible());
    click(*view->sidebar()->newPresetButton());
    settle();
    ASSERT_EQ(rig.state->presets().size(), 1u);
    // The one preset made becomes the selection, gets a pane and is the only lit row.
    EXPECT_EQ(view->selectedPresetID(), rig.state->presets().front().id);
    ASSERT_NE(view->detailPane(), nullptr);
    EXPECT_EQ(selectedRows(*view->sidebar()), std::vector<Uuid>{rig.state->presets().front().id});
}

TEST(CurveEditorView, AnotherPresetGetsAFreshPaneAndDraft) {
    ManagerRig rig;
    auto* view = new CurveEditorView(*rig.state);
    Stage shown(view, kTabSize);
    view->select(FanPreset::defaultGentleID());
    settle();
    PresetDetailPane* gentle = view->detailPane();
    // This changes the draft only; nothing here saves it.
    gentle->draft().setMode(PresetMode::constantRPM(4100));  // written, not saved
    // Moving to another preset and back builds a new pane whose draft is read from the stored
    // preset, so the unsaved constant speed is gone.
    view->select(FanPreset::defaultCoolCurveID());
    settle();
    view->select(FanPreset::defaultGentleID());
    settle();
    EXPECT_NE(view->detailPane()->draft().value().mode, PresetMode::constantRPM(4100));
    EXPECT_EQ(view->detailPane()->draft().value(), *rig.stored(FanPreset::defaultGentleID()));
}

}  // namespace
}  // namespace kelvane::test
