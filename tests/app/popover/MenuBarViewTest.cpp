// The panel frame: its width by layout (also switched while open, with the
// window following), the sections in order under their conditions, the
// draft's seeding and re-clamping, what showing and hiding report, and
// Quit ending the application through the path that hands the fans back.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QAnimationDriver>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "PopoverTestSupport.hpp"
#include "support/Pixels.hpp"
#include "popover/CoolingModeSection.hpp"
#include "popover/EmergencyBanner.hpp"
#include "popover/ErrorBanner.hpp"
#include "popover/FanBarRow.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/HelperPromptBanner.hpp"
#include "popover/InteractiveFanBar.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverFooterBar.hpp"
#include "popover/PopoverHeaderBar.hpp"
#include "popover/SensorStripBox.hpp"
#include "popover/SensorsQuickStrip.hpp"
#include "popover/TempChipRow.hpp"
#include "shell/PopoverHost.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

TEST(PopoverPanel, WidthSpacingAndPaddingFollowTheLayoutWhileOpen) {
    PanelRig panel;
    // In the popover's host, as the application shows it.
    MenuBarView* view = nullptr;
    PopoverHost host(*panel.state, [&](QWidget* parent) {
        view = new MenuBarView(*panel.state, panel.router, parent);
        return view;
    }, PopoverHost::Presentation::window);
    host.showAsWindow();
    panel.settle();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(host.width(), 352);
    EXPECT_EQ(host.height(), view->sizeHint().height());
    const auto firstSection = [&] { return view->shownSections().front(); };
    const auto topInView = [&](const QWidget* section) { return section->mapTo(view, QPoint(0, 0)).y(); };
    const int headerHeight = view->header()->height();
    EXPECT_EQ(firstSection()->x(), 14);
    EXPECT_EQ(firstSection()->width(), 352 - 28);
    EXPECT_EQ(topInView(firstSection()), headerHeight + 11);
    const int wideGap = view->fanSpeeds()->y() - view->coolingModes()->geometry().bottom() - 1;
    EXPECT_NEAR(wideGap, 12, 1);

    panel.state->setMenuBarLayoutStyle(MenuBarLayoutStyle::classic);
    EXPECT_TRUE(waitUntil([&] { return host.width() == 334; }));
    panel.settle();
    EXPECT_EQ(view->width(), 334);
    EXPECT_EQ(firstSection()->x(), 13);
    EXPECT_EQ(firstSection()->width(), 334 - 26);
    EXPECT_EQ(topInView(firstSection()), headerHeight + 10);
    const int classicGap = view->fanSpeeds()->y() - view->coolingModes()->geometry().bottom() - 1;
    EXPECT_NEAR(classicGap, 10, 1);
    EXPECT_TRUE(waitUntil([&] { return host.height() == view->sizeHint().height(); }));

    panel.state->setMenuBarLayoutStyle(MenuBarLayoutStyle::compactWide);
    EXPECT_TRUE(waitUntil([&] { return host.width() == 352; }));
}

TEST(PopoverPanel, SectionsStandInOrderUnderTheirConditions) {
    PanelRig panel;
    panel.show();
    MenuBarView& view = *panel.view;
    using Sections = std::vector<PopoverSection*>;
    EXPECT_EQ(view.shownSections(), (Sections{view.coolingModes(), view.fanSpeeds(), view.sensorsStrip()}));
    EXPECT_FALSE(view.emergencyBanner()->isVisible());
    EXPECT_FALSE(view.helperPromptBanner()->isVisible());
    EXPECT_FALSE(view.errorBanner()->isVisible());

    // The failsafe and a daemon gone: the emergency above the daemon prompt.
    const int heightBefore = view.height();
    panel.state->setEmergencyActive(true);
    panel.state->setHelperRunning(false);
    panel.settle();
    EXPECT_EQ(view.shownSections(), (Sections{view.emergencyBanner(), view.helperPromptBanner(), view.coolingModes(),
                                              view.fanSpeeds(), view.sensorsStrip()}));
    EXPECT_TRUE(view.emergencyBanner()->isVisible());
    EXPECT_TRUE(view.helperPromptBanner()->isVisible());
    EXPECT_LT(view.emergencyBanner()->y(), view.helperPromptBanner()->y());
    EXPECT_LT(view.helperPromptBanner()->geometry().bottom(), view.coolingModes()->y());
    EXPECT_GT(view.height(), heightBefore);

    // A daemon that runs but does not serve us (busy, or refusing this user)
    // gets no install step: the error banner says what holds.
    for (const AppState::HelperSilence silence : {AppState::HelperSilence::busy, AppState::HelperSilence::refused}) {
        panel.state->setHelperSilence(silence);
        panel.settle();
        EXPECT_EQ(view.shownSections(),
                  (Sections{view.emergencyBanner(), view.coolingModes(), view.fanSpeeds(), view.sensorsStrip()}));
        EXPECT_FALSE(view.helperPromptBanner()->isVisible());
    }
    panel.state->setHelperSilence(AppState::HelperSilence::none);
    panel.settle();
    EXPECT_TRUE(view.helperPromptBanner()->isVisible());
    // Nor is a daemon asked for on a Mac without fans, where it would set
    // nothing; with the SMC out of reach there may be fans, and it is.
    const FanList fans = panel.state->fans();
    panel.state->setFans({});
    panel.settle();
    EXPECT_FALSE(view.helperPromptBanner()->isVisible());
    panel.state->setSmcOutOfReach(true);
    panel.settle();
    EXPECT_TRUE(view.helperPromptBanner()->isVisible());
    panel.state->setSmcOutOfReach(false);
    panel.state->setFans(fans);
    panel.settle();
    EXPECT_TRUE(view.helperPromptBanner()->isVisible());

    // An empty error is none; any other text shows below the sensors strip.
    panel.state->setLastError(QString());
    panel.settle();
    EXPECT_FALSE(view.errorBanner()->isVisible());
    panel.state->setLastError(QStringLiteral("The install script failed."));
    panel.settle();
    ASSERT_TRUE(view.errorBanner()->isVisible());
    EXPECT_GT(view.errorBanner()->y(), view.sensorsStrip()->geometry().bottom());
    EXPECT_LT(panel.frameInView(*view.errorBanner()).bottom(), view.footer()->y());

    // Dismissing clears the error; the others go as their members change.
    QTest::mouseClick(view.errorBanner()->dismissButton(), Qt::LeftButton);
    panel.settle();
    EXPECT_FALSE(panel.state->lastError());
    EXPECT_FALSE(view.errorBanner()->isVisible());
    panel.state->setEmergencyActive(false);
    panel.state->setHelperRunning(true);
    panel.settle();
    EXPECT_EQ(view.shownSections(), (Sections{view.coolingModes(), view.fanSpeeds(), view.sensorsStrip()}));
    EXPECT_EQ(view.height(), heightBefore);
    EXPECT_EQ(view.footer()->geometry().bottom(), view.height() - 1);
}

// A Mac whose SMC answers with no fans and no readings shows the notice and
// the count it has; with the SMC out of reach the fans and the readings are
// said to be unreadable, drawn whole in each layout and language, and no
// count is made up. The daemon's words come after the application's.
TEST(PopoverPanel, AnSMCOutOfReachIsToldApartFromAMacWithoutFans) {
    const QString unreachable = QStringLiteral("Unable to open AppleSMC IOKit service.");
    struct Words {
        AppLanguage language;
        QString fans;
        QString toggle;
        QString chips;
        QString banner;
    };
    const Words words[] = {
        {AppLanguage::en, QStringLiteral("The fans cannot be read: AppleSMC is out of reach."),
         QStringLiteral("All --"), QStringLiteral("The temperatures cannot be read."),
         QStringLiteral("The fan service reports: ") + unreachable},
        {AppLanguage::zhHans, QStringLiteral("无法读取风扇：无法访问 AppleSMC。"), QStringLiteral("全部 -- 项"),
         QStringLiteral("无法读取温度。"), QStringLiteral("本地风扇服务报告：") + unreachable},
    };
    for (MenuBarLayoutStyle layout : {MenuBarLayoutStyle::compactWide, MenuBarLayoutStyle::classic}) {
        SCOPED_TRACE(layout.rawValue().data());
        PanelRig::Options options;
        options.layout = layout;
        options.fans.clear();
        options.readings.clear();
        PanelRig panel(options);
        panel.show();
        FanSpeedSection& fans = *panel.view->fanSpeeds();
        SensorsQuickStrip& strip = *panel.view->sensorsStrip();
        TempChipRow& chips = *strip.box()->chipRow();
        EXPECT_EQ(fans.emptyText(), QStringLiteral("No internal fans detected on this Mac."));
        EXPECT_EQ(strip.toggle()->label(), QStringLiteral("All 0"));
        EXPECT_TRUE(chips.noticeText().isEmpty());
        EXPECT_EQ(chips.height(), 15);

        panel.rig.hardware->smc = false;
        panel.rig.daemon->setResponder([&](const HelperRequest& request) -> std::optional<HelperResponse> {
            if (request.action() != HelperAction::heartbeat) return std::nullopt;
            return HelperResponse(false, unreachable.toStdString());
        });
        panel.rig.poll(*panel.state);
        for (const Words& w : words) {
            SCOPED_TRACE(w.fans.toStdString());
            panel.state->setLanguage(w.language);
            panel.settle();
            ASSERT_TRUE(fans.showsEmptyNotice());
            EXPECT_EQ(fans.emptyText(), w.fans);
            EXPECT_EQ(strip.toggle()->label(), w.toggle);
            EXPECT_EQ(chips.noticeText(), w.chips);
            EXPECT_EQ(panel.view->errorBanner()->message(), w.banner);
            // Each whole, and drawn: ink where the notices stand.
            EXPECT_GE(fans.height() + 1, fans.contentHeight(fans.width()));
            EXPECT_GT(chips.height(), 15);
            const QImage fanPicture = fans.grab().toImage();
            EXPECT_FALSE(std::isnan(inkMiddle(fanPicture, QRect(0, fanPicture.height() / 2, fanPicture.width(),
                                                                  fanPicture.height() / 2))));
            const QImage chipPicture = chips.grab().toImage();
            EXPECT_FALSE(std::isnan(inkMiddle(chipPicture, chipPicture.rect())));
            EXPECT_LE(panel.view->errorBanner()->shownLines().size(), 2);
        }

        // Back: the fans and readings it gives, and no notice.
        panel.rig.hardware->smc = true;
        panel.rig.daemon->setResponder(nullptr);
        const std::vector<FanSnapshot> twoFans = {makeFan(0, 1200, 6000), makeFan(1, 1200, 6000)};
        panel.rig.hardware->setFans(twoFans);
        panel.rig.daemon->setFans(twoFans);
        panel.rig.hardware->setReadings({makeReading("cpu_peak", 60)});
        panel.rig.poll(*panel.state);
        panel.settle();
        EXPECT_FALSE(fans.showsEmptyNotice());
        EXPECT_EQ(fans.rows().size(), 2u);
        EXPECT_TRUE(chips.noticeText().isEmpty());
        EXPECT_EQ(strip.toggle()->label(), QStringLiteral("全部 1 项"));
        EXPECT_FALSE(panel.state->lastError());
    }
}

TEST(PopoverPanel, AStoredQuickSpeedIsSeededIntoTheRangeOnAppear) {
    struct Case {
        double stored;
        double draft;
    };
    // No fans: the safe range is 1350...6250.
    for (const Case& c : {Case{7000, 6250}, Case{1200, 1350}, Case{3000, 3000}}) {
        SCOPED_TRACE(c.stored);
        PanelRig::Options options;
        options.fans = {};
        options.settings = {{K::quickConstantRPM, c.stored}};
        PanelRig panel(options);
        EXPECT_EQ(panel.view->drafts().sliderDraftRPM(), PopoverDraftState::kInitialDraftRPM);
        panel.show();
        EXPECT_EQ(panel.state->quickConstantRPM(), c.stored);
        EXPECT_EQ(panel.view->drafts().sliderDraftRPM(), c.draft);
    }
}

TEST(PopoverPanel, TheDraftFollowsTheQuickSpeedOnlyWhileNoBarIsDragged) {
    PanelRig panel;
    panel.show();
    PopoverDraftState& drafts = panel.view->drafts();
    InteractiveFanBar& bar = panel.bar(0);
    QTest::mousePress(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.5));
    ASSERT_TRUE(drafts.isDraggingSlider());
    const double dragged = drafts.sliderDraftRPM();
    panel.state->setQuickConstantRPM(3000);
    EXPECT_EQ(drafts.sliderDraftRPM(), dragged);
    // Nor does a new range pull it in while the drag runs.
    panel.rig.hardware->setFans({makeFan(0, 1350, 3000), makeFan(1, 1400, 3100)});
    panel.rig.poll(*panel.state);
    EXPECT_EQ(panel.state->safeMaxAllowedRPM(), 3100);
    EXPECT_EQ(drafts.sliderDraftRPM(), dragged);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.5));
    panel.waitForPoll();
    EXPECT_FALSE(drafts.isDraggingSlider());

    // After the drag the same change replaces it.
    panel.state->setQuickConstantRPM(2000);
    EXPECT_EQ(drafts.sliderDraftRPM(), 2000);
    // And a narrower range pulls an idle draft in.
    panel.state->setQuickConstantRPM(3000);
    panel.rig.hardware->setFans({makeFan(0, 1350, 2500), makeFan(1, 1400, 2600)});
    panel.rig.poll(*panel.state);
    EXPECT_EQ(drafts.sliderDraftRPM(), 2600);
}

TEST(PopoverPanel, ShowingReportsVisibilityAndRefreshesOnlyTheFirstTime) {
    PanelRig panel;
    QSignalSpy visibility(panel.state.get(), &AppState::isPopoverVisibleChanged);
    const int readsBefore = panel.rig.hardware->sensorReads();
    panel.show();
    EXPECT_TRUE(panel.state->isPopoverVisible());
    EXPECT_GT(panel.rig.hardware->sensorReads(), readsBefore);

    // Already visible (the host reported it too): nothing more is read.
    const int reads = panel.rig.hardware->sensorReads();
    panel.state->setPopoverVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(panel.rig.hardware->sensorReads(), reads);

    panel.hide();
    EXPECT_FALSE(panel.state->isPopoverVisible());
    // Opened again: the cached readings at once and one more refresh.
    panel.show();
    EXPECT_GT(panel.rig.hardware->sensorReads(), reads);
}

TEST(PopoverPanel, InSnapshotModeShowingStartsNoRefreshAndNoIconTurns) {
    PanelRig::Options options;
    options.snapshot = true;
    PanelRig panel(options);
    const int reads = panel.rig.hardware->sensorReads();
    panel.show();
    EXPECT_TRUE(panel.state->isPopoverVisible());
    QTest::qWait(50);
    EXPECT_EQ(panel.rig.hardware->sensorReads(), reads);
    EXPECT_FALSE(panel.view->header()->fanIcon()->isAnimating());
}

// Text without descenders sits level with what stands beside it: the
// temperature chip's figures with its box and its dot, a fan's name in
// either language with its fan icon, their ink's middles within a device
// pixel of each other.
TEST(PopoverPanel, FiguresAndFanNamesSitLevelWithTheirBoxDotAndIcon) {
    PanelRig::Options options;
    options.snapshot = true;  // the icons stand still
    options.layout = MenuBarLayoutStyle::classic;
    PanelRig panel(options);
    panel.show();
    panel.rig.poll(*panel.state);
    const auto rendered = [](QWidget& widget, int ratio) {
        QImage image(widget.size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        panel.state->setLanguage(language);
        panel.settle();
        for (int ratio : {1, 2}) {
            SCOPED_TRACE(testing::Message() << std::string(language.rawValue()) << " at " << ratio << "x");
            KelvCapsulePill& chip = *panel.view->header()->temperatureChip();
            ASSERT_TRUE(chip.isVisible());
            const QImage pill = rendered(chip, ratio);
            // Inside the chip's smoothed edge: its dot, the first ink from the
            // left, then the figures after the gap that follows it.
            const int top = 2 * ratio;
            const int rows = pill.height() - 4 * ratio;
            int dotLeft = top;
            while (dotLeft < pill.width() && pill.pixelColor(dotLeft, pill.height() / 2) == pill.pixelColor(dotLeft, top))
                ++dotLeft;
            int dotRight = dotLeft;
            while (dotRight < pill.width() && pill.pixelColor(dotRight, pill.height() / 2) != pill.pixelColor(dotRight, top))
                ++dotRight;
            const double dot = inkMiddle(pill, QRect(dotLeft, top, dotRight - dotLeft, rows));
            const double figures = inkMiddle(pill, QRect(dotRight + ratio, top, pill.width() - dotRight - 4 * ratio, rows));
            EXPECT_NEAR(dot, pill.height() / 2.0, 1.0) << "the dot";
            EXPECT_NEAR(figures, pill.height() / 2.0, 1.0) << chip.label().toStdString();
            EXPECT_NEAR(figures, dot, 1.0) << chip.label().toStdString();

            for (std::size_t index : {0u, 1u}) {
                FanBarRow& row = panel.row(index);
                const QImage image = rendered(row, ratio);
                const QRect icon = row.icon()->geometry();
                const int line = panel.bar(index).geometry().top() * ratio;
                const double iconMiddle =
                    inkMiddle(image, QRect(icon.left() * ratio, 0, icon.width() * ratio, line));
                // The name's first letter: a capital, or a Chinese character.
                const QString name = row.nameText();
                const int nameLeft = (icon.right() + 2) * ratio;
                const int letter = static_cast<int>(std::ceil(KelvFont::advance(name.left(1), 11, QFont::DemiBold) * ratio));
                EXPECT_NEAR(inkMiddle(image, QRect(nameLeft, 0, letter, line)), iconMiddle, 1.0) << name.toStdString();
            }
        }
    }
}

TEST(PopoverPanel, HidingMidDragDropsTheDragWithoutApplyingIt) {
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "shared");
        PanelRig panel;
        panel.show();
        if (split) panel.state->setIndependentFanControl(true);
        panel.waitForPoll();
        const double quick = panel.state->quickConstantRPM();
        const auto manual = panel.state->manualFanRPMs();
        const int commands = panel.rig.daemon->count(HelperAction::setAllFans) + panel.rig.daemon->count(HelperAction::setFan);
        InteractiveFanBar& bar = panel.bar(0);
        QTest::mousePress(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.9));
        ASSERT_TRUE(panel.view->drafts().isDragging());

        // Escape or a click elsewhere closes the panel: the release never comes.
        panel.hide();
        EXPECT_FALSE(panel.view->drafts().isDraggingSlider());
        EXPECT_FALSE(panel.view->drafts().draggingFanID());
        EXPECT_FALSE(panel.state->isPopoverVisible());
        // A late release applies nothing either.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, PanelRig::pointOn(bar, 0.9));
        panel.waitForPoll();
        EXPECT_EQ(panel.state->quickConstantRPM(), quick);
        EXPECT_EQ(panel.state->manualFanRPMs(), manual);
        EXPECT_EQ(panel.rig.daemon->count(HelperAction::setAllFans) + panel.rig.daemon->count(HelperAction::setFan),
                  commands);

        // Shown again, the bars are out of drag mode and the draft follows the quick speed.
        panel.show();
        EXPECT_FALSE(panel.bar(0).input().isDragging);
        EXPECT_EQ(panel.view->drafts().sliderDraftRPM(), quick);
    }
}

// Counts the paints of a widget and everything in it.
class PaintsUnder : public QObject {
public:
    explicit PaintsUnder(QWidget& root) : root_(root) { QApplication::instance()->installEventFilter(this); }
    ~PaintsUnder() override { QApplication::instance()->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && (widget == &root_ || root_.isAncestorOf(widget))) ++count_;
        return false;
    }

private:
    QWidget& root_;
    int count_ = 0;
};

// The names of the panel's animations running now.
std::vector<std::string> runningAnimations(const QWidget& view) {
    std::vector<std::string> names;
    for (const QVariantAnimation* animation : view.findChildren<QVariantAnimation*>())
        if (animation->state() == QAbstractAnimation::Running) names.push_back(animation->objectName().toStdString());
    return names;
}

// The clock of every animation, moved by the test alone while this lives.
class AnimationClock : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    qint64 elapsed() const override { return elapsed_; }
    // Frame by frame, with the events between them (an animation started
    // runs from the next turn of the event loop).
    void run(int ms) {
        for (int at = 0; at < ms; at += kFrameMs) {
            QCoreApplication::processEvents();
            elapsed_ += kFrameMs;
            advance();
        }
        QCoreApplication::processEvents();
    }

    static constexpr int kFrameMs = 16;

private:
    qint64 elapsed_ = 0;
};

TEST(PopoverPanel, HiddenNothingAnimatesOrRepaints) {
    PanelRig::Options options;
    options.readings = {makeReading("cpu_peak", 64.2), makeReading("gpu_avg", 52.3)};
    PanelRig panel(options);
    panel.show();
    AnimationClock clock;
    // Hidden in the middle of everything that moves: a hovered bar, the list
    // sliding open, the fan icons spinning.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&panel.bar(0), &enter);
    panel.view->drafts().setShowAllSensors(true);
    const auto moving = runningAnimations(*panel.view);
    for (const char* name : {"reveal", "hover", "spin"})
        ASSERT_NE(std::find(moving.begin(), moving.end(), name), moving.end()) << ::testing::PrintToString(moving);
    panel.view->hide();
    // The list, which had not shown a frame yet, stops at its next; the
    // fan icons come to rest over kHideStopMs.
    clock.run(AnimationClock::kFrameMs);
    for (const auto& name : runningAnimations(*panel.view)) EXPECT_EQ(name, "stop");
    clock.run(SpinningFanIcon::kHideStopMs);
    EXPECT_EQ(runningAnimations(*panel.view), std::vector<std::string>());

    PaintsUnder paints(*panel.view);
    panel.rig.hardware->setReadings({makeReading("cpu_peak", 71.0), makeReading("gpu_avg", 55.0)});
    panel.rig.poll(*panel.state);
    panel.state->setTheme(KelvTheme::arctic);
    panel.state->setLastError(QStringLiteral("Something went wrong."));
    panel.state->setMenuBarLayoutStyle(MenuBarLayoutStyle::classic);
    // Long enough for anything the changes set off to have run its course.
    clock.run(1000);
    EXPECT_EQ(runningAnimations(*panel.view), std::vector<std::string>());
    EXPECT_EQ(paints.count(), 0);

    // Shown again, it shows what changed meanwhile.
    panel.show();
    EXPECT_GT(paints.count(), 0);
    EXPECT_EQ(panel.view->width(), MenuBarView::kClassicWidth);
    EXPECT_TRUE(panel.view->errorBanner()->isVisible());
}

TEST(PopoverPanel, QuitEndsTheApplicationAndTheFansAreHandedBack) {
    PanelRig panel;
    panel.show();
    panel.state->selectPreset(FanPreset::defaultFullBlastID(), true);
    panel.waitForPoll();
    ASSERT_EQ(panel.rig.daemon->count(HelperAction::setAuto), 0);
    bool quitByButton = false;
    QTimer::singleShot(0, [&] {
        quitByButton = true;
        QTest::mouseClick(panel.view->footer()->quitButton(), Qt::LeftButton);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        quitByButton = false;
        QCoreApplication::quit();
    });
    guard.start(30000);
    QApplication::exec();
    EXPECT_TRUE(quitByButton) << "the event loop kept running";
    EXPECT_EQ(panel.rig.daemon->count(HelperAction::setAuto), 1);
}

}  // namespace
}  // namespace kelvane::test
