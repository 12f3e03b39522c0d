// The preset detail pane against a real AppState: the name of a built-in
// and of a custom preset (saved as typed, without sending fan commands),
// the constant-speed slider (snapped, saved when its edit ends), the
// information cards, and the Activate button.
#include <cmath>
#include <limits>

#include <QSignalSpy>
#include <QTest>

#include "ManagerTestSupport.hpp"
#include "manager/ConstantSpeedCard.hpp"
#include "manager/CurveEditorView.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/PresetDraft.hpp"
#include "manager/PresetInfoBox.hpp"
#include "manager/PresetSidebar.hpp"
#include "manager/PresetSidebarRow.hpp"
#include "support/Readings.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvTextField.hpp"

namespace kelvane::test {
namespace {

// The curves tab showing one preset.
struct EditorTab {
    // Members are built in declaration order, so view must stay declared before shown, which
    // stages it at the tab size. Selecting and settling after staging leaves the pane built for
    // presetID.
    EditorTab(ManagerRig& rig, const Uuid& presetID)
        : view(new CurveEditorView(*rig.state)), shown(view, QSize(680, 551)) {
        view->select(presetID);
        settle();
    }

    PresetDetailPane& pane() const { return *view->detailPane(); }
    // The pane holds a single mode editor, and qobject_cast gives null when it is the other kind.
    // So card() is null on information presets and info() is null on constant ones.
    ConstantSpeedCard* card() const { return qobject_cast<ConstantSpeedCard*>(pane().modeEditor()); }
    PresetInfoBox* info() const { return qobject_cast<PresetInfoBox*>(pane().modeEditor()); }

    CurveEditorView* view;
    Stage shown;
};

// Gives NaN when the preset is gone or is not a constant-speed one, which makes any
// EXPECT_DOUBLE_EQ against a real speed fail.
double storedSpeed(const ManagerRig& rig, const Uuid& id) {
    const std::optional<FanPreset> stored = rig.stored(id);
    const auto* constant = stored ? stored->mode.as<PresetMode::ConstantRPM>() : nullptr;
    return constant ? constant->rpm : nan;
}

TEST(PresetDetailPane, ABuiltInPresetShowsItsSymbolAndNameAndNoField) {
    ManagerRig rig;
    EditorTab tab(rig, FanPreset::defaultGentleID());
    // A built-in gets a fixed label and no editable field.
    ASSERT_NE(tab.pane().builtInName(), nullptr);
    EXPECT_EQ(tab.pane().nameField(), nullptr);
    EXPECT_EQ(tab.pane().builtInName()->text(), QStringLiteral("Gentle Breeze"));
    // The label follows the language at once; it is compared with what L10n gives for the gentle
    // key and the English name.
    rig.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(tab.pane().builtInName()->text(),
              L10n(AppLanguage::zhHans).presetName(std::string_view("gentle"), QStringLiteral("Gentle Breeze")));
    EXPECT_NE(tab.pane().builtInName()->text(), QStringLiteral("Gentle Breeze"));
}

TEST(PresetDetailPane, EveryKeystrokeOfACustomNameIsSavedAndShownInTheList) {
    ManagerRig rig;
    const FanPreset custom = *rig.state->createCustomPreset();
    EditorTab tab(rig, custom.id);
    KelvTextField* field = tab.pane().nameField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Custom Curve 1"));
    EXPECT_LE(field->width(), PresetDetailPane::kNameFieldMaxWidth);

    // On every presetsChanged, stored collects the saved name and listed collects the row's text,
    // one entry per save.
    QStringList stored, listed;
    QObject::connect(rig.state.get(), &AppState::presetsChanged, [&] {
        stored << QString::fromStdString(rig.stored(custom.id)->name);
    });
    PresetSidebarRow* row = tab.view->sidebar()->row(custom.id);
    ASSERT_NE(row, nullptr);
    // The row is the connection's context object, so this lambda is disconnected if the row is
    // destroyed.
    QObject::connect(rig.state.get(), &AppState::presetsChanged, row, [&] { listed << row->nameText(); });
    field->setFocus();
    // Ctrl+A selects all, so the first letter replaces Custom Curve 1. Each of the five letters
    // then saves once, which gives exactly the five prefixes in order.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("Quiet"));
    const QStringList steps = {"Q", "Qu", "Qui", "Quie", "Quiet"};
    EXPECT_EQ(stored, steps);
    EXPECT_EQ(listed, steps);
    // The field keeps the text and the cursor as the saves come back.
    EXPECT_EQ(field->text(), QStringLiteral("Quiet"));
    // A cursor at 5, the end of Quiet, shows that the saves coming back did not reset the field.
    EXPECT_EQ(field->cursorPosition(), 5);

    // Any text goes, an empty name included.
    for (int i = 0; i < 5; ++i) QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(rig.stored(custom.id)->name, "");
}

TEST(PresetDetailPane, NamingTheActivePresetAtAPersonsPaceSendsNoFanCommand) {
    ManagerRig rig;
    const FanPreset custom = *rig.state->createCustomPreset();
    rig.state->selectPreset(custom.id, true);
    ASSERT_EQ(rig.state->activePresetID(), custom.id);
    // Waiting out the poll that the activation started, and checking that targets were applied,
    // gives a baseline that the typing must not disturb.
    ASSERT_TRUE(waitUntil([&] { return !rig.state->isPollInFlight(); }));
    ASSERT_FALSE(rig.state->lastAppliedTargets().empty());
    EditorTab tab(rig, custom.id);
    KelvTextField* field = tab.pane().nameField();
    ASSERT_NE(field, nullptr);

    // Eleven keystrokes, each saved, each given time for what it starts.
    rig.rig.daemon->clear();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    // Each character is typed on its own and any poll it starts is waited out, so a command sent
    // late would still be counted below.
    for (const QChar c : QStringLiteral(" for nights")) {
        QTest::keyClicks(field, QString(c));
        ASSERT_TRUE(waitUntil([&] { return !rig.state->isPollInFlight(); }));
    }
    EXPECT_EQ(rig.stored(custom.id)->name, "Custom Curve 1 for nights");
    // Zero, because the daemon's log was cleared just before the typing: renaming saves the preset
    // without sending fan commands.
    EXPECT_EQ(rig.rig.daemon->count(HelperAction::setAllFans), 0);
    EXPECT_EQ(rig.rig.daemon->count(HelperAction::setAuto), 0);
    EXPECT_FALSE(rig.state->lastAppliedTargets().empty());
}

// Snapping goes to the nearest 50 with halves going up: 2437 and 2425 become 2450, and 2424
// becomes 2400. 6240 and 1360 snap to the ends, 6250 and 1350.
TEST(PresetDetailPane, TheConstantSliderSnapsTo50AndSavesWhenItsEditEnds) {
    ManagerRig rig;  // a safe range of 1350 to 6250
    EditorTab tab(rig, FanPreset::defaultGentleID());
    ConstantSpeedCard* card = tab.card();
    ASSERT_NE(card, nullptr);
    KelvSlider& slider = *card->slider();
    EXPECT_DOUBLE_EQ(slider.minimum(), 1350);
    EXPECT_DOUBLE_EQ(slider.maximum(), 6250);
    struct Case {
        double position;
        double stored;
    };
    for (const Case& c : {Case{2437, 2450}, Case{2425, 2450}, Case{2424, 2400}, Case{6240, 6250}, Case{1360, 1350}}) {
        const double before = storedSpeed(rig, FanPreset::defaultGentleID());
        // The edit signals are emitted directly in place of a drag; the store may change only at
        // editingEnded.
        emit slider.editingStarted();
        emit slider.valueChanged(c.position);
        // The title follows at once; nothing is stored before the edit ends.
        EXPECT_EQ(card->valueLabel()->text(), QString::number(c.stored) + QStringLiteral(" RPM"));
        EXPECT_DOUBLE_EQ(storedSpeed(rig, FanPreset::defaultGentleID()), before);
        emit slider.editingEnded();
        EXPECT_DOUBLE_EQ(storedSpeed(rig, FanPreset::defaultGentleID()), c.stored) << c.position;
    }

    // A key press while not held is a whole edit, saved at once.
    QSignalSpy saves(rig.state.get(), &AppState::presetsChanged);
    slider.setFocus();
    // End moves the focused slider to its maximum and counts as one whole edit, so exactly one
    // presetsChanged fires.
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_DOUBLE_EQ(storedSpeed(rig, FanPreset::defaultGentleID()), 6250);
    // The wheel over it without focus changes nothing.
    slider.clearFocus();
    // -240 is two wheel notches; without focus the slider ignores them and the save count stays at
    // one.
    wheel(slider, -240);
    EXPECT_EQ(saves.count(), 1);
}

TEST(PresetDetailPane, TheSliderEndsStayWithinTheSafeRange) {
    struct Case {
        double fanMin, fanMax;
        bool right;
        double stored;
    };
    // Case one has a maximum of 5777, which is off the 50 grid, and dragging past the right end
    // stores 5777 as it is. Case two has a fan minimum of 1337, and dragging past the left end
    // stores 1350.
    for (const Case& c : {Case{1350, 5777, true, 5777}, Case{1337, 6250, false, 1350}}) {
        ManagerRig rig({makeFan(0, c.fanMin, c.fanMax, FanMode::auto_, 2300)});
        EditorTab tab(rig, FanPreset::defaultGentleID());
        KelvSlider& slider = *tab.card()->slider();
        const QRectF track = slider.trackRect();
        // A real drag: press on the knob, move 40 px past the chosen end of the track, and release
        // there.
        press(slider, slider.knobRect().center());
        moveTo(slider, QPointF(c.right ? track.right() + 40 : track.left() - 40, track.top()));
        release(slider, QPointF(c.right ? track.right() + 40 : track.left() - 40, track.top()));
        EXPECT_DOUBLE_EQ(storedSpeed(rig, FanPreset::defaultGentleID()), c.stored) << c.fanMin << "-" << c.fanMax;
    }
}

TEST(PresetDetailPane, AStoredSpeedOutsideTheRangeIsShownClampedWithoutASave) {
    ManagerRig rig;
    FanPreset gentle = *rig.stored(FanPreset::defaultGentleID());
    // A stored 9000 shows as 6250 and NaN shows as 1350; opening the tab must leave either value
    // unchanged in the store.
    for (const auto& [speed, shown] : {std::pair{9000.0, "6250 RPM"}, std::pair{nan, "1350 RPM"}}) {
        gentle.mode = PresetMode::constantRPM(speed);
        rig.state->saveEditedPreset(gentle);
        EditorTab tab(rig, gentle.id);
        EXPECT_EQ(tab.card()->valueLabel()->text(), QString::fromLatin1(shown));
        const double kept = storedSpeed(rig, gentle.id);
        // NaN never equals itself, so a kept NaN needs the isnan check.
        EXPECT_TRUE(kept == speed || (std::isnan(kept) && std::isnan(speed))) << kept;
    }
}

TEST(PresetDetailPane, ReleasingTheActiveConstantPresetAppliesItAtOnce) {
    ManagerRig rig;
    rig.state->selectPreset(FanPreset::defaultGentleID(), true);
    ASSERT_TRUE(waitUntil([&] { return !rig.state->isPollInFlight(); }));
    EditorTab tab(rig, FanPreset::defaultGentleID());
    // Cleared so that the setAllFans awaited below can only come from the release.
    rig.rig.daemon->clear();
    KelvSlider& slider = *tab.card()->slider();
    emit slider.editingStarted();
    // 3333 snaps to 3350. Because the preset is active, the release sets the quick constant speed
    // and sends setAllFans to the daemon.
    emit slider.valueChanged(3333);
    emit slider.editingEnded();
    EXPECT_DOUBLE_EQ(rig.state->quickConstantRPM(), 3350);
    EXPECT_TRUE(waitUntil([&] { return rig.rig.daemon->count(HelperAction::setAllFans) > 0; }));
}

TEST(PresetDetailPane, InformationCardsAndTheFailsafeNote) {
    // A maximum of 5777.6 shows the two roundings: the card truncates it to 5777 and the sidebar
    // subtitle rounds it to 5778.
    ManagerRig rig({makeFan(0, 1350, 5777.6, FanMode::auto_, 2300)});
    {
        // Each tab lives in its own block, so it is destroyed before the next one is made on the
        // same rig.
        EditorTab tab(rig, FanPreset::defaultAutoID());
        ASSERT_NE(tab.info(), nullptr);
        EXPECT_EQ(tab.info()->icon(), QStringLiteral("sparkles"));
        EXPECT_EQ(tab.info()->title()->text(), QStringLiteral("Managed by macOS"));
        EXPECT_EQ(tab.info()->description()->text(),
                  QStringLiteral("All fans run under Apple's native firmware thermal schedule."));
    }
    {
        EditorTab tab(rig, FanPreset::defaultFullBlastID());
        ASSERT_NE(tab.info(), nullptr);
        EXPECT_EQ(tab.info()->icon(), QStringLiteral("tornado"));
        // The card drops the fraction; the list's subtitle rounds it.
        EXPECT_EQ(tab.info()->description()->text(),
                  QStringLiteral("Runs all fans at maximum hardware speed (5777 RPM) for rapid heat dissipation."));
        EXPECT_EQ(tab.view->sidebar()->row(FanPreset::defaultFullBlastID())->subtitleText(),
                  QStringLiteral("Max 5778 RPM"));
        // On the same tab, the description is rebuilt in the new language and keeps the same
        // truncated number.
        rig.state->setLanguage(AppLanguage::zhHans);
        EXPECT_TRUE(tab.info()->description()->text().contains(QStringLiteral("（5777 RPM）")));
    }
    rig.state->setLanguage(AppLanguage::en);
    // The failsafe limit is shown truncated: 92.0 and 92.9 both read 92, and 85.5 reads 85.
    for (const auto& [limit, shown] : {std::pair{92.0, "92"}, std::pair{92.9, "92"}, std::pair{85.5, "85"}}) {
        rig.state->setFailsafeTempC(limit);
        EditorTab tab(rig, FanPreset::defaultGentleID());
        EXPECT_TRUE(tab.card()->description()->text().endsWith(
            QStringLiteral("protects above ") + QString::fromLatin1(shown) + QStringLiteral("°C.")))
            << tab.card()->description()->text().toStdString();
    }
}

// Full blast quotes only a maximum the fans have: with the SMC out of reach
// it is not known, and quoted as none; a Mac without fans has none, and is
// said to have no fans; the fans read again, theirs is quoted.
TEST(PresetDetailPane, FullBlastQuotesOnlyAMaximumTheFansHave) {
    ManagerRig rig({makeFan(0, 1350, 5777.6, FanMode::auto_, 2300)});
    EditorTab tab(rig, FanPreset::defaultFullBlastID());
    ASSERT_NE(tab.info(), nullptr);
    // Reads the card text and the sidebar subtitle together, so each step checks both.
    const auto shown = [&] {
        return std::pair{tab.info()->description()->text(),
                         tab.view->sidebar()->row(FanPreset::defaultFullBlastID())->subtitleText()};
    };
    const QString read = QStringLiteral("Runs all fans at maximum hardware speed (5777 RPM) for rapid heat dissipation.");
    enum class Fans { outOfReach, none, read };
    struct Step {
        Fans fans;
        AppLanguage language;
        QString card;
        QString subtitle;
    };
    const Step steps[] = {
        {Fans::outOfReach, AppLanguage::en,
         QStringLiteral("Runs all fans at maximum hardware speed (-- RPM) for rapid heat dissipation."),
         QStringLiteral("Max -- RPM")},
        {Fans::outOfReach, AppLanguage::zhHans,
         QStringLiteral("立即将所有风扇拉升至固件最大转速（-- RPM），适合重度编译、渲染或快速降温。"),
         QStringLiteral("最高 -- RPM")},
        {Fans::none, AppLanguage::en,
         QStringLiteral("Runs all fans at maximum hardware speed for rapid heat dissipation. This Mac has no fans, so "
                        "there is nothing for it to run."),
         QStringLiteral("No fans")},
        {Fans::none, AppLanguage::zhHans,
         QStringLiteral("立即将所有风扇拉升至固件最大转速，适合重度编译、渲染或快速降温。这台 Mac 没有风扇，因此此模式不会调节任何风扇。"),
         QStringLiteral("无风扇")},
        {Fans::read, AppLanguage::en, read, QStringLiteral("Max 5778 RPM")},
    };
    // The steps run in order on one tab: SMC lost, then answering with no fans, then fans read
    // again. For each step the fakes change first, then the language, and settle lets the widgets
    // catch up.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.subtitle.toStdString());
        if (step.fans == Fans::read)
            rig.regainSMC({makeFan(0, 1350, 5777.6, FanMode::auto_, 2300)});
        else if (step.fans == Fans::none)
            rig.regainSMC({});
        else
            rig.loseSMC();
        rig.state->setLanguage(step.language);
        settle();
        EXPECT_EQ(shown(), std::pair(step.card, step.subtitle));
    }
}

// A preset the daemon refused is chosen but not applied: its button says
// so (and a click tries it again) until a set goes through.
TEST(PresetDetailPane, ARefusedPresetsButtonSaysItIsChosenButNotApplied) {
    ManagerRig rig;
    EditorTab tab(rig, FanPreset::defaultFullBlastID());
    KelvCapsulePill& activate = *tab.pane().activateButton();
    // Every setAllFans is answered with a failure; for any other action the responder gives
    // nothing back.
    rig.rig.daemon->setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans)
            return HelperResponse(false, std::string("Could not set fan 0: Failed to write SMC key 'F0md' (rc=-2, "
                                                     "smc=0x86)."));
        return std::nullopt;
    });
    click(activate);
    // The refusal arrives asynchronously, so the test waits for the flag before it reads the
    // label.
    ASSERT_TRUE(waitUntil([&] { return rig.state->activePresetRefused(); }));
    EXPECT_EQ(activate.label(), QStringLiteral("Chosen · Not Applied"));
    rig.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(activate.label(), QStringLiteral("已选择 · 未生效"));
    // With the responder removed, the second click goes through. The label is then the Chinese
    // active text, because the language is still zhHans.
    rig.rig.daemon->setResponder(nullptr);
    click(activate);
    ASSERT_TRUE(waitUntil([&] { return !rig.state->activePresetRefused() && !rig.state->isPollInFlight(); }));
    EXPECT_EQ(activate.label(), QStringLiteral("当前使用中"));
}

TEST(PresetDetailPane, ActivateSavesTheDraftThenSelectsThePreset) {
    ManagerRig rig;
    EditorTab tab(rig, FanPreset::defaultGentleID());
    KelvCapsulePill& activate = *tab.pane().activateButton();
    EXPECT_EQ(activate.label(), QStringLiteral("Activate Preset"));
    // A slider position not yet released goes with the activation.
    emit tab.card()->slider()->valueChanged(3000);
    // Activate saves first and then selects. So the stored speed, the active id and the quick
    // constant speed all read 3000 right after the click.
    click(activate);
    EXPECT_DOUBLE_EQ(storedSpeed(rig, FanPreset::defaultGentleID()), 3000);
    EXPECT_EQ(rig.state->activePresetID(), FanPreset::defaultGentleID());
    EXPECT_DOUBLE_EQ(rig.state->quickConstantRPM(), 3000);
    EXPECT_EQ(activate.label(), QStringLiteral("Active"));
    // Clicking the active preset's button applies it again; it stays "Active".
    click(activate);
    EXPECT_EQ(activate.label(), QStringLiteral("Active"));
}

TEST(PresetDetailPane, WithoutTheDaemonActivateSavesButIsRefused) {
    ManagerRig rig;
    const FanPreset custom = *rig.state->createCustomPreset();
    // With the helper marked as not running, the activation below is refused.
    rig.state->setHelperRunning(false);
    EditorTab tab(rig, custom.id);
    // Watches for onboarding so the test can show that the refusal opens the helper step.
    QSignalSpy tour(rig.state.get(), &AppState::onboardingPresented);
    // End and then ! append to the name; it is saved on the keystroke, before Activate is clicked.
    QTest::keyClick(tab.pane().nameField(), Qt::Key_End);
    QTest::keyClicks(tab.pane().nameField(), QStringLiteral("!"));
    click(*tab.pane().activateButton());
    // The draft is saved even though the activation fails, and the active preset stays unchanged.
    EXPECT_EQ(rig.stored(custom.id)->name, "Custom Curve 1!");
    EXPECT_NE(rig.state->activePresetID(), custom.id);
    EXPECT_EQ(rig.state->lastError(), AppState::presetNeedsHelperText(AppLanguage::en));
    ASSERT_EQ(tour.count(), 1);
    // The single presentation carries the helper-service step as its first argument.
    EXPECT_EQ(tour.at(0).at(0).value<OnboardingStep>(), OnboardingStep::helperService);
    EXPECT_EQ(tab.pane().activateButton()->label(), QStringLiteral("Activate Preset"));
}

TEST(PresetDetailPane, TheNameFieldTakesItsFullWidthStaysPutAndOpensAtTheStartOfALongName) {
    ManagerRig rig;
    FanPreset custom = *rig.state->createCustomPreset();
    // Long enough to fill the field, so its width and where the text opens can be checked.
    custom.name = "Quiet nights with the lid closed and the fans kept low";
    rig.state->saveEditedPreset(custom);
    EditorTab tab(rig, custom.id);
    KelvTextField& field = *tab.pane().nameField();
    KelvCapsulePill& activate = *tab.pane().activateButton();
    // The long name takes the field to kNameFieldMaxWidth and puts the cursor at 0, so the name
    // shows from its start.
    EXPECT_EQ(field.width(), PresetDetailPane::kNameFieldMaxWidth);
    EXPECT_EQ(field.cursorPosition(), 0) << "the name shows from its start";
    const QRect place = field.geometry();

    // The Activate button's label changes width; the field stays where it is.
    const int inactiveWidth = activate.width();
    // Activating changes the button's label and width, but the field's geometry must not move; the
    // same holds after the language change below.
    rig.state->selectPreset(custom.id, true);
    settle();
    ASSERT_EQ(activate.label(), QStringLiteral("Active"));
    EXPECT_NE(activate.width(), inactiveWidth);
    EXPECT_EQ(field.geometry(), place);
    rig.state->setLanguage(AppLanguage::zhHans);
    settle();
    EXPECT_EQ(field.geometry(), place);

    // A long name stored from elsewhere shows from its start too.
    custom.name = "Curve for long renders, quiet at idle, loud when it has to be";
    // The new name is saved through the state rather than typed; it reaches the open field, which
    // again shows it from its start.
    rig.state->saveEditedPreset(custom);
    EXPECT_EQ(field.text(), QString::fromStdString(custom.name));
    EXPECT_EQ(field.cursorPosition(), 0);
}

}  // namespace
}  // namespace kelvane::test
