// The tour's replica of the panel: its quick slider acts on release only
// while the daemon runs (else it goes back to the speed that stands and says
// why) and never beyond the safe range, its preset cards
// never refuse, its daemon card installs once at a time, and the lit
// section glows while the others dim.
#include <functional>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include "TourTestSupport.hpp"
#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/ReplicaCoolingModeBlock.hpp"
#include "onboarding/ReplicaDaemonCard.hpp"
#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/ReplicaHeader.hpp"
#include "onboarding/ReplicaPresetCard.hpp"
#include "onboarding/ReplicaSensorChips.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvLabel.hpp"

namespace kelvane::test {
namespace {

ReplicaFansBox& fansBox(OnboardingWizardView& view) {
    return *view.panel()->coolingBlock()->fansBox();
}

// Drags the slider's knob to `fraction` of its track and lets go.
void dragSlider(KelvSlider& slider, double fraction, bool release = true) {
    const QPoint knob = slider.knobRect().center().toPoint();
    const QRectF track = slider.trackRect();
    const QPoint to(qRound(track.left() + track.width() * fraction), knob.y());
    QTest::mousePress(&slider, Qt::LeftButton, {}, knob);
    QTest::mouseMove(&slider, QPoint((knob.x() + to.x()) / 2, knob.y()));
    QTest::mouseMove(&slider, to);
    if (release) QTest::mouseRelease(&slider, Qt::LeftButton, {}, to);
}

const FanPreset& presetWithID(const AppState& state, const Uuid& id) {
    for (const FanPreset& preset : state.presets())
        if (preset.id == id) return preset;
    throw std::logic_error("no such preset");
}

using ReplicaWithoutDaemon = TourFixture;

class ReplicaWithDaemon : public TourFixture {
protected:
    ReplicaWithDaemon() : TourFixture(true) {}
};

TEST_F(ReplicaWithoutDaemon, AReleaseThatCannotApplyPutsTheDraftBackAndSaysWhy) {
    OnboardingWizardView& view = present(OnboardingStep::coolingModes);
    ASSERT_FALSE(state->helperRunning());
    ReplicaFansBox& box = fansBox(view);
    KelvSlider& slider = *box.slider();
    const Uuid active = state->activePresetID();
    QSignalSpy presented(state.get(), &AppState::onboardingPresented);
    dragSlider(slider, 0.75, false);
    EXPECT_NE(view.sliderDraftRPM(), 2400);
    EXPECT_EQ(std::fmod(view.sliderDraftRPM(), 50), 0);
    EXPECT_TRUE(box.reasonText().isEmpty());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.knobRect().center().toPoint());

    // The speed that stands comes back, with the reason on one line; nothing else moves.
    EXPECT_EQ(view.sliderDraftRPM(), 2400);
    EXPECT_EQ(slider.value(), 2400);
    EXPECT_EQ(box.reasonText(), QStringLiteral("Not applied: enable the fan service first"));
    EXPECT_EQ(state->quickConstantRPM(), 2400);
    EXPECT_EQ(state->activePresetID(), active);
    EXPECT_FALSE(state->lastError().has_value());
    EXPECT_EQ(presented.count(), 0);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    EXPECT_EQ(rig.daemon->count(HelperAction::setAllFans), 0);
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(box.reasonText(), QStringLiteral("未生效：请先开启本地风扇服务"));

    // The stored speed changes elsewhere: the draft follows, except while held.
    state->setQuickConstantRPM(1450);
    EXPECT_EQ(view.sliderDraftRPM(), 1450);
    dragSlider(slider, 0.5, false);
    const double held = view.sliderDraftRPM();
    EXPECT_TRUE(box.reasonText().isEmpty());
    state->setQuickConstantRPM(3000);
    EXPECT_EQ(view.sliderDraftRPM(), held);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.knobRect().center().toPoint());
    EXPECT_EQ(view.sliderDraftRPM(), 3000);
    EXPECT_FALSE(box.reasonText().isEmpty());

    // The daemon comes up: the reason goes.
    rig.daemon->setUnreachable(false);
    rig.poll(*state);
    ASSERT_TRUE(state->helperRunning());
    EXPECT_TRUE(box.reasonText().isEmpty());
}

// A daemon that runs but is silent (busy, or refusing this user) needs no
// enabling: a release it cannot take says so, not "enable the fan service".
TEST_F(ReplicaWithoutDaemon, AReleaseASilentDaemonCannotTakeSaysWhyWithoutAnEnableStep) {
    OnboardingWizardView& view = present(OnboardingStep::coolingModes);
    ReplicaFansBox& box = fansBox(view);
    KelvSlider& slider = *box.slider();
    const struct {
        DaemonHeard heard;
        const char* en;
        const char* zh;
    } cases[] = {
        {DaemonHeard::busy, "Not applied: the service does not answer", "未生效：本地风扇服务未应答"},
        {DaemonHeard::refused, "Not applied: the service refuses this user", "未生效：本地风扇服务拒绝当前用户"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.en);
        state->setLanguage(AppLanguage::en);
        pollDaemon(c.heard);
        ASSERT_TRUE(state->helperPresent());
        dragSlider(slider, 0.75, true);
        EXPECT_EQ(view.sliderDraftRPM(), 2400);
        EXPECT_EQ(box.reasonText(), QString::fromUtf8(c.en));
        state->setLanguage(AppLanguage::zhHans);
        EXPECT_EQ(box.reasonText(), QString::fromUtf8(c.zh));
        EXPECT_EQ(rig.daemon->count(HelperAction::setAllFans), 0);
    }
    // Gone altogether, it is the enable step again.
    pollDaemon(DaemonHeard::absent);
    EXPECT_EQ(box.reasonText(), QStringLiteral("未生效：请先开启本地风扇服务"));
}

TEST_F(ReplicaWithoutDaemon, TheSliderRangeFollowsNewFans) {
    OnboardingWizardView& view = present(OnboardingStep::coolingModes);
    KelvSlider& slider = *fansBox(view).slider();
    rig.hardware->setFans({makeFan(0, 1500, 5000), makeFan(1, 1600, 5400)});
    rig.poll(*state);
    EXPECT_EQ(slider.minimum(), 1500);
    EXPECT_EQ(slider.maximum(), 5400);
}

// With the SMC out of reach the fans box says, as the panel does, that the
// fans cannot be read, in room of its own above the slider, and the chips'
// row that the temperatures cannot be; both go when the SMC is back.
TEST_F(ReplicaWithoutDaemon, TheFansBoxAndTheChipsSayWhatCannotBeRead) {
    OnboardingWizardView& view = present(OnboardingStep::coolingModes);
    ReplicaFansBox& box = fansBox(view);
    const ReplicaSensorChips& chips = *view.panel()->sensorChips();
    const auto readings = state->sensors();
    const auto fans = state->fans();
    rig.hardware->setFans({});
    rig.poll(*state);
    settle();
    kelvane::test::settle();
    ASSERT_TRUE(box.noticeText().isEmpty()) << "a Mac without fans is no SMC out of reach";
    const int fanless = box.height();
    const int sliderTop = box.slider()->y();

    rig.hardware->smc = false;
    rig.hardware->setReadings({});
    rig.poll(*state);
    settle();
    // The box's new height reaches it through the layouts' posted requests.
    kelvane::test::settle();
    EXPECT_EQ(box.noticeText(), QStringLiteral("The fans cannot be read: AppleSMC is out of reach."));
    EXPECT_EQ(chips.noticeText(), QStringLiteral("The temperatures cannot be read."));
    EXPECT_GT(box.height(), fanless);
    EXPECT_EQ(box.height(), box.heightForWidth(box.width()));
    // The slider moves down by the notice's room and stays inside the box.
    EXPECT_NEAR(box.slider()->y(), sliderTop + box.height() - fanless, 1);
    EXPECT_LE(box.slider()->geometry().bottom(), box.height());
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(box.noticeText(), QStringLiteral("无法读取风扇：无法访问 AppleSMC。"));
    EXPECT_EQ(chips.noticeText(), QStringLiteral("无法读取温度。"));

    rig.hardware->smc = true;
    rig.hardware->setFans(fans);
    rig.hardware->setReadings(readings);
    rig.poll(*state);
    settle();
    EXPECT_TRUE(box.noticeText().isEmpty());
    EXPECT_TRUE(chips.noticeText().isEmpty());
}

TEST_F(ReplicaWithDaemon, ASliderReleaseSetsTheSnappedSpeedAndMakesGentleActive) {
    OnboardingWizardView& view = present(OnboardingStep::coolingModes);
    ASSERT_TRUE(state->helperRunning());
    KelvSlider& slider = *fansBox(view).slider();
    QSignalSpy quick(state.get(), &AppState::quickConstantRPMChanged);
    dragSlider(slider, 0.6, false);
    // While held the draft moves alone.
    EXPECT_EQ(quick.count(), 0);
    const double draft = view.sliderDraftRPM();
    EXPECT_EQ(std::fmod(draft, 50), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.knobRect().center().toPoint());
    EXPECT_EQ(state->quickConstantRPM(), draft);
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultGentleID());
    EXPECT_EQ(presetWithID(*state, FanPreset::defaultGentleID()).mode, PresetMode::constantRPM(draft));

    // The far end: 5779 RPM snaps to 5800, and is clamped back to the range
    // before it is shown or applied.
    dragSlider(slider, 1.2);
    EXPECT_EQ(view.sliderDraftRPM(), 5779);
    EXPECT_EQ(state->quickConstantRPM(), 5779);

    // A key press while not held is a whole edit of its own.
    slider.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(view.sliderDraftRPM(), 1200);
    EXPECT_EQ(state->quickConstantRPM(), 1200);
}

TEST_F(ReplicaWithoutDaemon, PresetCardsNeverRefuseAndShowAtMostSix) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    ReplicaCoolingModeBlock& block = *view.panel()->coolingBlock();
    std::vector<ReplicaPresetCard*> cards = block.cards();
    ASSERT_EQ(cards.size(), 5u);
    // Two rows of two, the fifth alone across the block.
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    EXPECT_LT(cards[0]->x(), cards[1]->x());
    EXPECT_EQ(cards[4]->width(), cards[0]->width() + cards[1]->width() + 6);

    QSignalSpy presented(state.get(), &AppState::onboardingPresented);
    ReplicaPresetCard* cool = nullptr;
    for (ReplicaPresetCard* card : cards)
        if (card->preset().id == FanPreset::defaultCoolCurveID()) cool = card;
    ASSERT_NE(cool, nullptr);
    EXPECT_EQ(cool->nameText(), QStringLiteral("Cool Curve"));
    // Dimmed on this step, still working.
    click(*cool);
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultCoolCurveID());
    EXPECT_FALSE(state->lastError().has_value());
    EXPECT_EQ(presented.count(), 0);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
    for (ReplicaPresetCard* card : cards) EXPECT_EQ(card->isActive(), card == cool);

    // Seven presets: six cards, three rows, none alone; the seventh active marks none.
    state->createCustomPreset();
    const std::optional<FanPreset> seventh = state->createCustomPreset();
    ASSERT_TRUE(seventh);
    state->selectPreset(seventh->id, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    cards = block.cards();
    ASSERT_EQ(cards.size(), 6u);
    for (ReplicaPresetCard* card : cards) EXPECT_FALSE(card->isActive());
    EXPECT_EQ(cards[5]->width(), cards[4]->width());
}

TEST_F(ReplicaWithoutDaemon, TheDaemonCardInstallsOnceAtATimeAndFollowsTheOutcome) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    ReplicaDaemonCard& card = *view.panel()->daemonCard();
    KelvCapsulePill& install = *card.installButton();
    EXPECT_EQ(card.titleText(), QStringLiteral("Enable Fan Control Service"));
    EXPECT_EQ(install.label(), QStringLiteral("Install"));
    failOneInstall(install, "The administrator prompt was dismissed.",
                   [&] { EXPECT_EQ(install.label(), QStringLiteral("Auth…")); });
    EXPECT_TRUE(install.isVisible());
    EXPECT_EQ(install.label(), QStringLiteral("Install"));

    // The daemon comes up with the next installation: the card turns green.
    installer->failInstall(nullptr);
    installer->onInstall = [this] { rig.daemon->setUnreachable(false); };
    click(install);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning() && !state->isInstallingHelper(); }));
    EXPECT_EQ(card.titleText(), QStringLiteral("Fan Control Service Active"));
    EXPECT_EQ(card.subtitleText(), QStringLiteral("SMC write enabled · 92°C failsafe armed"));
    EXPECT_FALSE(install.isVisible());
    EXPECT_EQ(card.glowColor(), systemGreen(colorSchemeOf(card)));
}

// A daemon that runs but does not answer (busy, or refusing this user): the
// card says it runs and why, in orange, glow and all, with nothing to
// install; gone again, the Install button is back.
TEST_F(ReplicaWithoutDaemon, TheDaemonCardShowsADaemonThatRunsButDoesNotAnswerAndWhy) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    ReplicaDaemonCard& card = *view.panel()->daemonCard();
    const struct {
        DaemonHeard heard;
        AppLanguage language;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {DaemonHeard::busy, AppLanguage::en, "Service Running, Not Answering", "Monitor-only for now · Kelvane keeps trying"},
        {DaemonHeard::busy, AppLanguage::zhHans, "本地风扇服务在运行，但未应答", "暂时仅监控 · Kelvane 会继续尝试"},
        {DaemonHeard::refused, AppLanguage::en, "Service Running, Refuses This User",
         "Only root or the user at the console may use it"},
        {DaemonHeard::refused, AppLanguage::zhHans, "本地风扇服务在运行，但拒绝当前用户",
         "只有 root 或控制台登录的用户可以使用它"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        state->setLanguage(c.language);
        pollDaemon(c.heard);
        settle();
        EXPECT_FALSE(card.installButton()->isVisible());
        EXPECT_EQ(card.titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.subtitleText(), QString::fromUtf8(c.subtitle));
        const QColor orange = systemOrange(colorSchemeOf(card));
        EXPECT_EQ(card.glowColor(), orange);
        // Its warning sign stands where the button stood, and the card holds its texts.
        const QImage shown = card.grab().toImage();
        EXPECT_GT(countPixels(shown, QRect(card.width() - 30, 0, 30, card.height()), orange, 8), 20);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(card.height(), card.heightForWidth(card.width()));

        pollDaemon(DaemonHeard::absent);
        settle();
        EXPECT_TRUE(card.installButton()->isVisible());
        EXPECT_EQ(card.glowColor(), state->accentColor());
    }
}

// The daemon step claims no control the daemon cannot have. With the SMC
// out of reach one that answers neither writes the fans nor can its
// failsafe act: orange, for Kelvane keeps trying. On a Mac without fans a
// daemon, running or not, has nothing to set or force: the step needs
// nothing, and is green. Neither offers Install, nor shows an error meant
// for its button; with the SMC or the fans back, the step is as before.
TEST_F(ReplicaWithDaemon, TheDaemonStepClaimsNoControlTheDaemonCannotHave) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    ReplicaDaemonCard& card = *view.panel()->daemonCard();
    CoachMarkDaemonBlock& block = *view.bubble()->daemonBlock();
    const KelvLabel& body = *view.bubble()->bodyLabel();
    enum class Machine { smcOutOfReach, noFans };
    const struct {
        Machine machine;
        DaemonHeard heard;
        AppLanguage language;
        const char* title;
        const char* subtitle;
        const char* status;
        const char* claim;
    } cases[] = {
        {Machine::smcOutOfReach, DaemonHeard::answering, AppLanguage::en, "Service Running, SMC Out of Reach",
         "No SMC writes · 92°C failsafe not armed",
         "Fan service is running, but AppleSMC is out of reach: nothing is set until it is back. Kelvane keeps "
         "trying.",
         "controls the fans for real"},
        {Machine::smcOutOfReach, DaemonHeard::answering, AppLanguage::zhHans, "本地风扇服务在运行，但无法访问 SMC",
         "无法写入 AppleSMC · 92°C 保护未生效",
         "本地风扇服务在运行，但无法访问 AppleSMC：恢复之前不会调速，Kelvane 会继续尝试。", "可以真正控速"},
        {Machine::noFans, DaemonHeard::answering, AppLanguage::en, "Service Running, No Fans",
         "No fans to set · 92°C failsafe has none to force",
         "This Mac has no fans, so the fan service has nothing to set. Ready for next step.",
         "controls the fans for real"},
        {Machine::noFans, DaemonHeard::answering, AppLanguage::zhHans, "本地风扇服务在运行，但本机没有风扇",
         "没有风扇可调 · 92°C 保护无从生效", "这台 Mac 没有风扇，本地风扇服务无需调速。可继续下一步。", "可以真正控速"},
        {Machine::noFans, DaemonHeard::absent, AppLanguage::en, "No Fans to Control",
         "Temperatures monitored · no service needed",
         "This Mac has no fans, so the fan service has nothing to set. Ready for next step.",
         "unlock real fan speed control"},
        {Machine::noFans, DaemonHeard::absent, AppLanguage::zhHans, "本机没有可调速的风扇", "照常监控温度 · 无需安装服务",
         "这台 Mac 没有风扇，本地风扇服务无需调速。可继续下一步。", "即可真正控速"},
    };
    const std::vector<FanSnapshot> fans = state->fans();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        state->setLanguage(c.language);
        if (c.machine == Machine::smcOutOfReach) rig.hardware->smc = false;
        else rig.hardware->setFans({});
        pollDaemon(c.heard);
        // A refusal from before, that the install button would have answered.
        state->setLastError(BilingualText::of(AppState::presetNeedsHelperText));
        settle();
        EXPECT_EQ(card.titleText(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.subtitleText(), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(block.statusText(), QString::fromUtf8(c.status));
        EXPECT_FALSE(body.text().contains(QString::fromUtf8(c.claim))) << body.text().toStdString();
        EXPECT_FALSE(card.installButton()->isVisible());
        EXPECT_FALSE(block.installButton()->isVisible());
        EXPECT_FALSE(block.errorLine()->isVisible());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(card.height(), card.heightForWidth(card.width()));
        // The card's mark and the box's take its colour: none stands where
        // no daemon is.
        const ColorScheme scheme = colorSchemeOf(card);
        const QColor tint = c.machine == Machine::smcOutOfReach ? systemOrange(scheme) : systemGreen(scheme);
        const bool running = c.heard == DaemonHeard::answering;
        EXPECT_EQ(card.glowColor(), running ? tint : state->accentColor());
        const int mark = countPixels(card.grab().toImage(), QRect(card.width() - 30, 0, 30, card.height()), tint, 8);
        if (running) EXPECT_GT(mark, 20);
        else EXPECT_EQ(mark, 0);
        EXPECT_GT(countPixels(block.grab().toImage(), QRect(0, 0, 30, block.height()), tint, 8), 20);

        rig.hardware->smc = true;
        rig.hardware->setFans(fans);
        pollDaemon(c.heard);
        settle();
        EXPECT_EQ(card.glowColor(), running ? systemGreen(scheme) : state->accentColor());
        EXPECT_EQ(card.installButton()->isVisible(), !running);
        EXPECT_TRUE(body.text().contains(QString::fromUtf8(c.claim)));
    }
}

// The most inviting control of the first step: its failure must not pass
// unseen. The tour goes to the daemon step, whose bubble says what happened.
TEST_F(ReplicaWithoutDaemon, AFailedInstallFromTheFirstStepShowsItsMessageOnTheDaemonStep) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    KelvCapsulePill& install = *view.panel()->daemonCard()->installButton();
    const std::string error =
        "The administrator prompt is missing: pkexec is not installed. Run Kelvane as root, or install the polkit "
        "agent (the pkexec package).";
    failOneInstall(install, error, [&] {
        // While it runs the tour stays where the person acted.
        EXPECT_EQ(state->onboardingStep(), OnboardingStep::menuBarLocator);
    });
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
    settle();
    CoachMarkDaemonBlock& block = *view.bubble()->daemonBlock();
    ASSERT_TRUE(block.isVisible());
    ASSERT_TRUE(block.errorLine()->isVisible());
    EXPECT_EQ(block.errorLine()->text(), QStringLiteral("The fan service could not be installed: ") + QString::fromStdString(error));

    // A successful installation from another step leaves the tour where it is.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    settle();
    installer->failInstall(nullptr);
    installer->onInstall = [this] { rig.daemon->setUnreachable(false); };
    click(install);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning() && !state->isInstallingHelper(); }));
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
}

TEST_F(ReplicaWithoutDaemon, TheLitSectionGlowsAndTheOthersDim) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    IlluminatedPanel& panel = *view.panel();
    const QRect card = panel.daemonCard()->geometry().translated(panel.daemonCard()->parentWidget()->pos());
    // Just left of the daemon card, inside the panel; and the middle of the cooling block.
    const QPoint beside(card.left() - 4, card.center().y());
    const QPoint block = panel.coolingBlock()->geometry().translated(panel.coolingBlock()->parentWidget()->pos()).center();
    const QColor accent = state->accentColor();

    const QImage daemonStep = panel.grab().toImage();
    state->setOnboardingStep(OnboardingStep::coolingModes);
    settle();
    const QImage coolingStep = panel.grab().toImage();
    // The daemon card's glow tints its surroundings towards the accent
    // (rose: more red than green) on its own step only.
    ASSERT_GT(accent.red(), accent.green() + 40);
    const auto tint = [&](const QImage& image) {
        const QColor c = image.pixelColor(beside * image.devicePixelRatio());
        return c.red() - c.green();
    };
    EXPECT_GT(tint(daemonStep), tint(coolingStep) + 20);
    // Dimmed, the cooling block lies closer to the panel's own surface colour.
    const QColor surface =
        daemonStep.pixelColor(QPoint(panel.width() / 2, panel.height() - 4) * daemonStep.devicePixelRatio());
    const auto distance = [&](const QImage& image) {
        const QColor c = image.pixelColor(block * image.devicePixelRatio());
        return std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) + std::abs(c.blue() - surface.blue());
    };
    EXPECT_LT(distance(daemonStep), distance(coolingStep));
}

// The header buttons glow on the last step over the header's gradient on
// every surface, also where that gradient ends in an opaque colour.
TEST_F(ReplicaWithoutDaemon, TheHeaderButtonsGlowOverTheHeaderOnEverySurface) {
    OnboardingWizardView& view = present(OnboardingStep::coolingModes);
    IlluminatedPanel& panel = *view.panel();
    const QRect buttons = panel.header()->buttonsRect().translated(panel.header()->pos());
    const QPoint beside(buttons.left() - 5, buttons.center().y());
    const QColor accent = state->accentColor();
    ASSERT_GT(accent.red(), accent.green() + 40);
    const auto tint = [&] {
        const QImage image = panel.grab().toImage();
        const QColor c = image.pixelColor(beside * image.devicePixelRatio());
        return c.red() - c.green();
    };
    for (const AppearanceSurface surface : {AppearanceSurface::pureLight, AppearanceSurface::pureBlack,
                                            AppearanceSurface::system}) {
        SCOPED_TRACE(std::string(surface.rawValue()));
        state->setSurface(surface);
        state->setOnboardingStep(OnboardingStep::coolingModes);
        settle();
        const int unlit = tint();
        state->setOnboardingStep(OnboardingStep::settingsAndFinish);
        settle();
        EXPECT_GT(tint(), unlit + 20);
    }
}

TEST_F(ReplicaWithoutDaemon, DuringTheSpringThePanelCrossFadesBetweenPicturesOfItself) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    IlluminatedPanel& panel = *view.panel();
    EXPECT_FALSE(panel.isRasterized());
    const QImage before = panel.grab().toImage();
    state->setOnboardingStep(OnboardingStep::coolingModes);
    ASSERT_TRUE(panel.isRasterized());
    // The first frame is the panel as it was.
    EXPECT_LE(largestDifference(panel.grab().toImage(), before), 2);
    QVariantAnimation* spring = view.spring()->animation();
    spring->setCurrentTime(spring->duration() / 8);
    const QImage middle = panel.grab().toImage();
    settle();
    // The last frame is the panel itself at the new step.
    EXPECT_FALSE(panel.isRasterized());
    const QImage after = panel.grab().toImage();
    EXPECT_GT(largestDifference(before, after), 40) << "the lighting changed";
    EXPECT_GT(largestDifference(middle, after), 10) << "the middle frame is on its way";
    EXPECT_TRUE(between(middle, before, after, 3));
}

TEST_F(ReplicaWithoutDaemon, TheSpringsLastFrameIsThePanelItself) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    IlluminatedPanel& panel = *view.panel();
    for (const OnboardingStep step : {OnboardingStep::coolingModes, OnboardingStep::settingsAndFinish}) {
        state->setOnboardingStep(step);
        QVariantAnimation* spring = view.spring()->animation();
        spring->setCurrentTime(spring->duration() / 8);
        settle();
        const QImage last = panel.grab().toImage();
        // Once on screen, the controls draw themselves again.
        QApplication::processEvents();
        EXPECT_EQ(largestDifference(last, panel.grab().toImage()), 0) << "step " << rawValue(step);
    }
}

// Between two step changes, with nothing drawn in between: the next spring
// starts from the panel as it is now and ends on it, never on pictures of it
// as it was (the last spring's, or those taken while all was still).
TEST_F(ReplicaWithoutDaemon, TheNextSpringStartsAndEndsOnThePanelAsItIsNow) {
    struct Case {
        const char* name;
        std::function<void(AppState&, IlluminatedPanel&)> change;
    };
    const Case cases[] = {
        {"a stored speed the slider follows", [](AppState& s, IlluminatedPanel&) { s.setQuickConstantRPM(3600); }},
        {"new readings",
         [](AppState& s, IlluminatedPanel&) {
             auto readings = s.sensors();
             for (auto& reading : readings) reading.celsius += 17;
             s.setSensors(readings);
         }},
        {"another surface", [](AppState& s, IlluminatedPanel&) { s.setSurface(AppearanceSurface::pureLight); }},
        {"another language", [](AppState& s, IlluminatedPanel&) { s.setLanguage(AppLanguage::zhHans); }},
        {"the slider held further along",
         [](AppState&, IlluminatedPanel& panel) { dragSlider(*panel.coolingBlock()->fansBox()->slider(), 0.9, false); }},
    };
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    IlluminatedPanel& panel = *view.panel();
    KelvSlider& slider = *panel.coolingBlock()->fansBox()->slider();
    QVariantAnimation* spring = view.spring()->animation();
    for (const Case& c : cases)
        for (const bool atTheEnd : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (atTheEnd ? ", the last frame" : ", the first frame"));
            QTest::mouseRelease(&slider, Qt::LeftButton, {}, slider.knobRect().center().toPoint());
            state->setQuickConstantRPM(2400);
            state->setOnboardingStep(OnboardingStep::helperService);
            settle();
            QApplication::processEvents();
            state->setOnboardingStep(OnboardingStep::coolingModes);
            spring->setCurrentTime(spring->duration() / 8);
            settle();
            const QImage last = panel.grab().toImage();
            // All still: the pictures for the next step are taken.
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel.preparedPoses().size() == 2; }));
            c.change(*state, panel);
            state->setOnboardingStep(OnboardingStep::settingsAndFinish);
            if (atTheEnd) {
                settle();
                const QImage end = panel.grab().toImage();
                QApplication::processEvents();
                const QImage now = panel.grab().toImage();
                EXPECT_EQ(largestDifference(end, now), 0);
            } else {
                const QImage first = panel.grab().toImage();
                panel.endSpring();
                const QImage now = panel.grab().toImage();
                ASSERT_GT(largestDifference(last, now), 20) << "the change shows";
                EXPECT_LE(largestDifference(first, now), 2);
            }
        }
}

// The poll brings new readings every second: the sections that show them
// draw themselves again, and what was prepared for the next step stays.
TEST_F(ReplicaWithoutDaemon, ThePollsNewReadingsKeepWhatWasPrepared) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    IlluminatedPanel& panel = *view.panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.preparedPoses().size() == 2; }));
    // Pictures of the sections alone (one of the whole panel would draw the
    // other sections, which is what ends what was prepared).
    ReplicaSensorChips& chips = *panel.sensorChips();
    const QImage before = chips.grab().toImage();
    const QImage shownBefore = shownOnScreen(chips);
    bringNewReadings(*state);
    // The window draws the new readings.
    ASSERT_TRUE(waitUntil([&] { return largestDifference(shownBefore, shownOnScreen(chips)) > 40; }));
    EXPECT_EQ(panel.preparedPoses().size(), 2u);
    EXPECT_GT(largestDifference(before, chips.grab().toImage()), 40) << "the new readings show";
}

TEST_F(ReplicaWithoutDaemon, InputEndsThePicturesAndNewReadingsShowInThem) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    IlluminatedPanel& panel = *view.panel();
    // A click on a card in the middle of the spring: the card answers.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    ASSERT_TRUE(panel.isRasterized());
    ReplicaPresetCard* gentle = panel.coolingBlock()->cards().at(1);
    click(*gentle);
    EXPECT_FALSE(panel.isRasterized());
    EXPECT_EQ(state->activePresetID(), gentle->preset().id);
    settle();

    // New readings in the middle of the spring, as the poll brings them
    // every second: the pictures stay, and the next frame shows them, as
    // the panel drawn live at that pose would.
    state->setOnboardingStep(OnboardingStep::settingsAndFinish);
    QVariantAnimation* spring = view.spring()->animation();
    spring->setCurrentTime(spring->duration() / 4);
    ASSERT_TRUE(panel.isRasterized());
    const QImage before = panel.grab().toImage();
    ASSERT_FALSE(state->sensors().empty());
    ASSERT_FALSE(state->fans().empty());
    bringNewReadings(*state);
    // Mended once for both, after the poll.
    QCoreApplication::sendPostedEvents(&panel, QEvent::MetaCall);
    EXPECT_TRUE(panel.isRasterized());
    const QImage frame = panel.grab().toImage();
    panel.endSpring();
    const QImage live = panel.grab().toImage();
    // The sections that show readings (elsewhere the frame blends two
    // pictures, which only nears the live drawing mid-spring).
    for (QWidget* section : {static_cast<QWidget*>(panel.sensorChips()), static_cast<QWidget*>(panel.coolingBlock()->fansBox())}) {
        const qreal ratio = frame.devicePixelRatio();
        const QRect area =
            QRectF(QPointF(section->mapTo(&panel, QPoint(0, 0))) * ratio, QSizeF(section->size()) * ratio).toRect();
        EXPECT_GT(largestDifference(before.copy(area), frame.copy(area)), 40) << "the new readings show";
        EXPECT_LE(largestDifference(frame.copy(area), live.copy(area)), 2);
    }
    // The spring carries on.
    EXPECT_EQ(spring->state(), QAbstractAnimation::Running);
}

}  // namespace
}  // namespace kelvane::test
