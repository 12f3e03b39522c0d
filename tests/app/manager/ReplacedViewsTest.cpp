// Views that put a new child in the place of an old one (the manager's tab
// view, the preset detail's mode editor): the old child goes and the layout
// keeps its shape. The item the layout held the old child in must be freed
// too; LeakSanitizer (CI's sanitizer pass) fails the test's program at exit,
// after the application is torn down, where one is left. A check made
// before that would also count a block fontconfig's configuration holds in a
// way LeakSanitizer cannot follow, and frees at teardown.
#include <QLayout>
#include <QPointer>

#include "ManagerTestSupport.hpp"
#include "manager/AllSensorsTabView.hpp"
#include "manager/ConstantSpeedCard.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/ManagerWindowView.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/PresetInfoBox.hpp"
#include "manager/SensorCurveEditor.hpp"
#include "manager/settings/SettingsTabView.hpp"

namespace kelvane::test {
namespace {

using Tab = AppState::SettingsTab;

TEST(ReplacedViews, SwitchingTheManagersTabsLeavesOneTabViewAndFreesTheOld) {
    ManagerRig rig;
    auto* view = new ManagerWindowView(*rig.state);
    Stage shown(view, ManagerWindowView::kSize);
    QLayout& column = *view->tabView()->parentWidget()->layout();
    const int items = column.count();
    struct Case {
        Tab tab;
        const QMetaObject* shows;
    };
    const Case cases[] = {
        {Tab::sensors, &AllSensorsTabView::staticMetaObject}, {Tab::settings, &SettingsTabView::staticMetaObject},
        {Tab::curves, &CurveEditorView::staticMetaObject},    {Tab::settings, &SettingsTabView::staticMetaObject},
        {Tab::sensors, &AllSensorsTabView::staticMetaObject}, {Tab::curves, &CurveEditorView::staticMetaObject},
    };
    for (const Case& c : cases) {
        QPointer<QWidget> old = view->tabView();
        rig.state->setSelectedWindowTab(c.tab);
        settle();
        EXPECT_EQ(view->tabView()->metaObject(), c.shows) << static_cast<int>(c.tab);
        EXPECT_TRUE(old.isNull()) << static_cast<int>(c.tab);
        EXPECT_EQ(column.count(), items);
        EXPECT_EQ(column.indexOf(view->tabView()), items - 1);
    }
}

TEST(ReplacedViews, ChangingThePresetsModeKindLeavesOneEditorAndFreesTheOld) {
    ManagerRig rig;
    const FanPreset custom = *rig.state->createCustomPreset();
    ASSERT_TRUE(custom.mode.is<PresetMode::SensorCurve>());
    auto* pane = new PresetDetailPane(*rig.state, custom);
    Stage shown(pane, QSize(420, 551));
    ASSERT_NE(qobject_cast<SensorCurveEditor*>(pane->modeEditor()), nullptr);
    QLayout& column = *pane->modeEditor()->parentWidget()->layout();
    const int items = column.count();
    const int at = column.indexOf(pane->modeEditor());
    struct Case {
        PresetMode mode;
        const QMetaObject* shows;
    };
    const Case cases[] = {
        {PresetMode::constantRPM(2400), &ConstantSpeedCard::staticMetaObject},
        {PresetMode::automatic(), &PresetInfoBox::staticMetaObject},
        {custom.mode, &SensorCurveEditor::staticMetaObject},
        {PresetMode::fullBlast(), &PresetInfoBox::staticMetaObject},
        {PresetMode::constantRPM(3000), &ConstantSpeedCard::staticMetaObject},
        {custom.mode, &SensorCurveEditor::staticMetaObject},
    };
    for (const Case& c : cases) {
        QPointer<QWidget> old = pane->modeEditor();
        FanPreset stored = custom;
        stored.mode = c.mode;
        pane->setPreset(stored);
        settle();
        ASSERT_NE(pane->modeEditor(), nullptr);
        EXPECT_EQ(pane->modeEditor()->metaObject(), c.shows) << c.shows->className();
        EXPECT_TRUE(old.isNull()) << c.shows->className();
        EXPECT_EQ(column.count(), items);
        EXPECT_EQ(column.indexOf(pane->modeEditor()), at);
    }
}

}  // namespace
}  // namespace kelvane::test
