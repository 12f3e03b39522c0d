// The coach-mark bubble: the daemon installation from its second step
// against a scripted installer (the wait, a failure, success), the error a
// refused action left, the language picker, the launch-at-login toggle, and
// its step change under the tour's spring (height and content).
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

#include "TourTestSupport.hpp"
#include "gallery/Gallery.hpp"
#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/CoachMarkNavigation.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/ReplicaDaemonCard.hpp"
#include "onboarding/TourLanguageRow.hpp"
#include "onboarding/TourLook.hpp"
#include "shell/SpotlightOverlayWindow.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvCheckBox.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvLabel.hpp"

namespace kelvane::test {
namespace {

using Bubble = TourFixture;

TEST_F(Bubble, InstallWaitsForApprovalThenShowsTheInstallersErrorUnderTheButton) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    CoachMarkDaemonBlock& block = *view.bubble()->daemonBlock();
    KelvCapsulePill& install = *block.installButton();
    ASSERT_TRUE(block.isVisible());
    EXPECT_EQ(install.label(), QStringLiteral("Install Fan Control Service"));
    EXPECT_FALSE(block.errorLine()->isVisible());

    failOneInstall(install, "Authorization was cancelled <by the user>.", [&] {
        EXPECT_EQ(install.label(), QStringLiteral("Waiting for Approval…"));
        EXPECT_TRUE(install.spinner()->isVisible());
    });
    EXPECT_FALSE(install.spinner()->isVisible());
    ASSERT_TRUE(block.errorLine()->isVisible());
    // Shown as it stands after the application's words, under the button.
    EXPECT_EQ(block.errorLine()->text(),
              QStringLiteral("The fan service could not be installed: Authorization was cancelled <by the user>."));
    EXPECT_GT(block.errorLine()->y(), install.geometry().bottom());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
}

TEST_F(Bubble, TheErrorLineReadsOnEverySurface) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    state->setLastError(QStringLiteral("The administrator prompt was dismissed."));
    KelvLabel& error = *view.bubble()->daemonBlock()->errorLine();
    ASSERT_TRUE(error.isVisible());
    const struct {
        const char* name;
        AppearanceSurface surface;
        ColorScheme system;
    } cases[] = {
        {"glass, light", AppearanceSurface::system, ColorScheme::light},
        {"glass, dark", AppearanceSurface::system, ColorScheme::dark},
        {"pure white", AppearanceSurface::pureLight, ColorScheme::light},
        {"pure black", AppearanceSurface::pureBlack, ColorScheme::light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The system's appearance, as the open window receives it.
        gallery::setSystemScheme(c.system);
        view.setPalette(QApplication::palette());
        state->setSurface(c.surface);
        settle();
        const QColor card = surfaceWindowColor(*view.bubble(), c.surface);
        EXPECT_EQ(colorSchemeOf(*view.bubble()) == ColorScheme::dark, c.system == ColorScheme::dark ||
                                                                          c.surface == AppearanceSurface::pureBlack);
        EXPECT_GE(contrastRatio(error.textColor(), card), 4.5) << error.textColor().name().toStdString() << " on "
                                                       << card.name().toStdString();
        // Orange all the same: red well above blue.
        EXPECT_GT(error.textColor().red() - error.textColor().blue(), 120);
        // And drawn so: the line's strongest pixel reads nearly as well.
        const QImage line = error.grab().toImage();
        double strongest = 1;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x) {
                QColor pixel = line.pixelColor(x, y);
                const double a = pixel.alphaF();
                pixel = QColor::fromRgbF(pixel.redF() + (1 - a) * card.redF(), pixel.greenF() + (1 - a) * card.greenF(),
                                         pixel.blueF() + (1 - a) * card.blueF());
                strongest = std::max(strongest, contrastRatio(pixel, card));
            }
        EXPECT_GE(strongest, 4.0);
    }
    gallery::setSystemScheme(ColorScheme::light);
    view.setPalette(QApplication::palette());
}

TEST_F(Bubble, ASuccessfulInstallTurnsTheStepIntoTheActiveBox) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    // A refused fan action left its message: shown until an install starts.
    state->setLastError(AppState::presetNeedsHelperText(AppLanguage::en));
    CoachMarkDaemonBlock& block = *view.bubble()->daemonBlock();
    ASSERT_TRUE(block.errorLine()->isVisible());
    EXPECT_EQ(block.errorLine()->text(), AppState::presetNeedsHelperText(AppLanguage::en));
    state->setLastError(QString());
    EXPECT_FALSE(block.errorLine()->isVisible()) << "an empty error shows no line";

    installer->onInstall = [this] { rig.daemon->setUnreachable(false); };
    const int heightBefore = view.bubble()->height();
    click(*block.installButton());
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning() && !state->isInstallingHelper(); }));
    EXPECT_FALSE(block.installButton()->isVisible());
    EXPECT_FALSE(block.errorLine()->isVisible());
    EXPECT_EQ(block.statusText(), QStringLiteral("Fan service is active! Ready for next step."));
    EXPECT_EQ(view.panel()->daemonCard()->titleText(), QStringLiteral("Fan Control Service Active"));
    // The bubble fits its new block once its layout has run; Next still goes on.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.bubble()->height(), view.bubble()->heightForWidth(312));
    EXPECT_NE(view.bubble()->height(), heightBefore);
    click(*view.bubble()->navigation()->nextButton());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    EXPECT_FALSE(block.isVisible());
}

// A daemon that runs but does not answer (busy, or refusing this user) is
// there: installing cannot help, so the step says it runs and why, in an
// orange box, and leaves the panel's message to the panel. Gone again, the
// install step is back; answering, the green box. The body asks for a click
// on Install only while the button is shown.
TEST_F(Bubble, ADaemonThatRunsButDoesNotAnswerIsShownRunningAndWhyWithNothingToInstall) {
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    CoachMarkBubble& bubble = *view.bubble();
    CoachMarkDaemonBlock& block = *bubble.daemonBlock();
    ASSERT_TRUE(block.installButton()->isVisible());
    const auto bodyAsksForInstall = [&] {
        const QString body = bubble.bodyLabel()->text();
        return body.contains(QStringLiteral("Click Install once")) || body.contains(QStringLiteral("点击「立即安装」"));
    };
    EXPECT_TRUE(bodyAsksForInstall());
    const struct {
        DaemonHeard heard;
        AppLanguage language;
        const char* shown;
    } cases[] = {
        {DaemonHeard::busy, AppLanguage::en,
         "Fan service is running but not answering: monitor-only for now. Kelvane keeps trying."},
        {DaemonHeard::busy, AppLanguage::zhHans, "本地风扇服务在运行，但未应答：暂时仅监控，Kelvane 会继续尝试。"},
        {DaemonHeard::refused, AppLanguage::en,
         "Fan service is running but refuses this user: only root or the user at the console may use it."},
        {DaemonHeard::refused, AppLanguage::zhHans,
         "本地风扇服务在运行，但拒绝当前用户：只有 root 或当前在控制台登录的用户可以使用它。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        state->setLanguage(c.language);
        pollDaemon(c.heard);
        ASSERT_TRUE(state->helperPresent());
        ASSERT_TRUE(state->lastError());
        settle();
        EXPECT_FALSE(block.installButton()->isVisible());
        EXPECT_FALSE(block.errorLine()->isVisible());
        EXPECT_EQ(block.statusText(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(bodyAsksForInstall()) << bubble.bodyLabel()->text().toStdString();
        // The box is drawn, its sign in orange, and the bubble fits it.
        const QImage box = block.grab().toImage();
        EXPECT_GT(countPixels(box, QRect(0, 0, 30, block.height()), systemOrange(colorSchemeOf(block)), 8), 20);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(block.height(), block.heightForWidth(block.width()));
        EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));

        pollDaemon(DaemonHeard::absent);
        settle();
        EXPECT_TRUE(block.installButton()->isVisible());
        EXPECT_TRUE(bodyAsksForInstall());
    }
    state->setLanguage(AppLanguage::en);
    pollDaemon(DaemonHeard::busy);
    pollDaemon(DaemonHeard::answering);
    settle();
    EXPECT_FALSE(block.installButton()->isVisible());
    EXPECT_EQ(block.statusText(), QStringLiteral("Fan service is active! Ready for next step."));
    EXPECT_FALSE(bodyAsksForInstall());
}

TEST_F(Bubble, EachStepShowsItsOwnBlockOnly) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    const struct {
        OnboardingStep step;
        bool language, daemon, login;
    } cases[] = {
        {OnboardingStep::menuBarLocator, true, false, false},
        {OnboardingStep::helperService, false, true, false},
        {OnboardingStep::coolingModes, false, false, false},
        {OnboardingStep::settingsAndFinish, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.step));
        state->setOnboardingStep(c.step);
        settle();
        EXPECT_EQ(bubble.languageRow()->isVisible(), c.language);
        EXPECT_EQ(bubble.daemonBlock()->isVisible(), c.daemon);
        EXPECT_EQ(bubble.launchAtLoginToggle()->isVisible(), c.login);
        // The bubble is as tall as what it holds.
        EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
        EXPECT_LE(bubble.navigation()->geometry().bottom(), bubble.height() - 16);
    }
}

TEST_F(Bubble, TheLanguagePickerSwitchesEveryTextAtOnce) {
    state->setLanguage(AppLanguage::zhHans);
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    KelvSegmentedPicker& picker = *bubble.languageRow()->picker();
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(bubble.titleLabel()->text(), QStringLiteral("欢迎！认识你的快捷控制面板"));
    EXPECT_EQ(bubble.navigation()->skipButton()->label(), QStringLiteral("跳过"));
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center().toPoint());
    EXPECT_EQ(state->language(), AppLanguage::en);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(bubble.titleLabel()->text(), QStringLiteral("Welcome to Kelvane"));
    EXPECT_EQ(bubble.navigation()->skipButton()->label(), QStringLiteral("Skip"));
    EXPECT_EQ(bubble.navigation()->nextButton()->label(), QStringLiteral("Next"));
    EXPECT_EQ(view.exitButton()->label(), QStringLiteral("Press ESC or click to exit tour"));
    EXPECT_EQ(view.calloutText(), QStringLiteral("Kelvane lives up here in your Menu Bar"));
    EXPECT_TRUE(rig.openSettings()->value(QStringLiteral("kelvane.language")).isValid() ||
                state->language() == AppLanguage::en);
}

TEST_F(Bubble, TheLaunchAtLoginToggleRegistersTheLoginItem) {
    OnboardingWizardView& view = present(OnboardingStep::settingsAndFinish);
    KelvCheckBox& toggle = *view.bubble()->launchAtLoginToggle();
    ASSERT_TRUE(toggle.isVisible());
    EXPECT_EQ(toggle.label(), QStringLiteral("Launch Kelvane at Login"));
    EXPECT_FALSE(toggle.isChecked());
    click(toggle);
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_TRUE(toggle.isChecked());
    click(toggle);
    EXPECT_FALSE(state->launchAtLogin());
    EXPECT_FALSE(toggle.isChecked());
}

// The autostart folder cannot be made (a file stands where it would go):
// ticking the box is refused, the box shows what holds and the reason stands
// under it, on this step only; once the folder can be made the next tick
// holds and the reason goes.
TEST_F(Bubble, ARefusedLaunchAtLoginLeavesTheBoxOffAndSaysWhy) {
    OnboardingWizardView& view = present(OnboardingStep::settingsAndFinish);
    CoachMarkBubble& bubble = *view.bubble();
    KelvCheckBox& toggle = *bubble.launchAtLoginToggle();
    KelvLabel& why = *bubble.launchAtLoginError();
    EXPECT_FALSE(why.isVisible());
    const std::filesystem::path folder = rig.dir.path() / "config" / "autostart";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder\n";
    const int height = bubble.height();

    click(toggle);
    EXPECT_FALSE(state->launchAtLogin());
    EXPECT_FALSE(toggle.isChecked());
    ASSERT_TRUE(state->launchAtLoginError().has_value());
    ASSERT_TRUE(why.isVisible());
    EXPECT_EQ(why.text(), *state->launchAtLoginError());
    EXPECT_NE(why.text().indexOf(QStringLiteral("autostart")), -1) << why.text().toStdString();
    // Under the box and above the divider: the bubble grows to hold it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(why.y(), toggle.geometry().bottom());
    EXPECT_LT(why.geometry().bottom(), bubble.navigation()->y());
    EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
    EXPECT_GT(bubble.height(), height);
    click(*bubble.navigation()->backButton());
    EXPECT_FALSE(why.isVisible());
    click(*bubble.navigation()->nextButton());
    EXPECT_TRUE(why.isVisible());

    std::filesystem::remove(folder);
    click(toggle);
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_FALSE(why.isVisible());
}

// A refusal made in English on the last step, then the language switched
// to Chinese on the first: the last step's reason line and the daemon step's
// error line read in Chinese, the system's reason after the words as given.
TEST_F(Bubble, ReasonLinesReadInTheLanguageOfTheMoment) {
    state->setLanguage(AppLanguage::en);
    OnboardingWizardView& view = present(OnboardingStep::settingsAndFinish);
    CoachMarkBubble& bubble = *view.bubble();
    const std::filesystem::path folder = rig.dir.path() / "config" / "autostart";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder\n";
    click(*bubble.launchAtLoginToggle());
    const QString path = QString::fromStdString(folder.string());
    const QString reason = QString::fromLocal8Bit(std::generic_category().message(ENOTDIR));
    ASSERT_TRUE(bubble.launchAtLoginError()->isVisible());
    EXPECT_EQ(bubble.launchAtLoginError()->text(), QStringLiteral("Cannot create the folder ") + path +
                                                       QStringLiteral(": ") + reason);

    state->setOnboardingStep(OnboardingStep::menuBarLocator);
    settle();
    KelvSegmentedPicker& picker = *bubble.languageRow()->picker();
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(0).center().toPoint());
    ASSERT_EQ(state->language(), AppLanguage::zhHans);
    const QString chinese = QStringLiteral("无法创建文件夹 ") + path + QStringLiteral("：") + reason;
    state->setOnboardingStep(OnboardingStep::helperService);
    settle();
    ASSERT_TRUE(bubble.daemonBlock()->errorLine()->isVisible());
    EXPECT_EQ(bubble.daemonBlock()->errorLine()->text(), chinese);
    state->setOnboardingStep(OnboardingStep::settingsAndFinish);
    settle();
    ASSERT_TRUE(bubble.launchAtLoginError()->isVisible());
    EXPECT_EQ(bubble.launchAtLoginError()->text(), chinese);
}

// Moves the running step spring to `fraction` of its time.
void springTo(OnboardingWizardView& view, double fraction) {
    QVariantAnimation* spring = view.spring()->animation();
    spring->setCurrentTime(static_cast<int>(spring->duration() * fraction));
}

// The part of a picture of the bubble that lies in `area` (in points).
QImage part(const QImage& picture, const QRect& area) {
    const qreal ratio = picture.devicePixelRatio();
    return picture.copy(QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
}

// Where the navigation's bottom edge leaves the bubble's own bottom padding.
int paddingUnderNavigation(const CoachMarkBubble& bubble) {
    return bubble.height() - bubble.navigation()->geometry().bottom() - 1;
}

// How much of `shown` shows in `frame`, laid over the plain card: over the
// pixels where `shown` stands out of the card and `other` does not, the
// median share of its difference from the card (0 gone, 1 fully there).
// Without such pixels nothing of it could show twice: 0.
double exposure(const QImage& frame, const QImage& shown, const QImage& other, const QColor& card) {
    std::vector<double> shares;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor s = shown.pixelColor(x, y), o = other.pixelColor(x, y), f = frame.pixelColor(x, y);
            const int ds[] = {s.red() - card.red(), s.green() - card.green(), s.blue() - card.blue()};
            const int dos[] = {o.red() - card.red(), o.green() - card.green(), o.blue() - card.blue()};
            const int df[] = {f.red() - card.red(), f.green() - card.green(), f.blue() - card.blue()};
            int channel = 0;
            for (int i = 1; i < 3; ++i)
                if (std::abs(ds[i]) > std::abs(ds[channel])) channel = i;
            const bool otherPlain = std::max({std::abs(dos[0]), std::abs(dos[1]), std::abs(dos[2])}) <= 6;
            if (std::abs(ds[channel]) < 60 || !otherPlain) continue;
            shares.push_back(double(df[channel]) / ds[channel]);
        }
    if (shares.empty()) return 0;
    std::nth_element(shares.begin(), shares.begin() + shares.size() / 2, shares.end());
    return shares[shares.size() / 2];
}

// How far `frame` is from the nearest picture of one step alone faded over
// the plain card (`one` or `other` at the opacity that fits best): the
// largest difference of any channel. Two steps drawn over each other are far
// from both.
int distanceFromOneStep(const QImage& frame, const QImage& one, const QImage& other, const QColor& card) {
    const int c[] = {card.red(), card.green(), card.blue()};
    const auto channels = [](const QColor& color) { return std::array<int, 3>{color.red(), color.green(), color.blue()}; };
    int best = 255;
    for (const QImage* picture : {&one, &other}) {
        double fit = 0, norm = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const auto f = channels(frame.pixelColor(x, y)), p = channels(picture->pixelColor(x, y));
                for (int i = 0; i < 3; ++i) {
                    fit += double(f[i] - c[i]) * (p[i] - c[i]);
                    norm += double(p[i] - c[i]) * (p[i] - c[i]);
                }
            }
        const double opacity = norm > 0 ? fit / norm : 0;
        int largest = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const auto f = channels(frame.pixelColor(x, y)), p = channels(picture->pixelColor(x, y));
                for (int i = 0; i < 3; ++i)
                    largest = std::max(largest, static_cast<int>(std::lround(std::abs(f[i] - c[i] - opacity * (p[i] - c[i])))));
            }
        best = std::min(best, largest);
    }
    return best;
}

// The lowest edge of what the bubble shows between its header and footer.
int contentBottom(const CoachMarkBubble& bubble) {
    int bottom = 0;
    for (QWidget* piece : std::initializer_list<QWidget*>{bubble.bodyLabel(), bubble.languageRow(), bubble.daemonBlock(),
                                                          bubble.launchAtLoginToggle()})
        if (piece->isVisible()) bottom = std::max(bottom, piece->geometry().bottom());
    return bottom;
}

TEST_F(Bubble, DuringTheSpringTheOldStepGoesBeforeTheNewOneComesAndTheFooterCutsNeither) {
    const struct {
        const char* name;
        OnboardingStep from, to;
    } cases[] = {
        {"grows", OnboardingStep::coolingModes, OnboardingStep::settingsAndFinish},
        {"shrinks", OnboardingStep::helperService, OnboardingStep::coolingModes},
        {"shrinks from an error", OnboardingStep::helperService, OnboardingStep::coolingModes},
    };
    OnboardingWizardView& view = present(cases[0].from);
    CoachMarkBubble& bubble = *view.bubble();
    // The divider and the spacing above it: the footer's top edge over the navigation's.
    constexpr int kFooterAboveNavigation = 13;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->setOnboardingStep(c.from);
        if (std::string_view(c.name) == "shrinks from an error")
            state->setLastError(QStringLiteral("The administrator prompt was dismissed. Nothing was installed."));
        settle();
        EXPECT_FALSE(bubble.isRasterized());
        const int fromHeight = bubble.height();
        const QImage before = bubble.grab().toImage();
        const int footerBefore = bubble.navigation()->y();
        const int oldContentBottom = contentBottom(bubble);
        state->setOnboardingStep(c.to);
        ASSERT_TRUE(bubble.isRasterized());
        // The first frame is the bubble as it was.
        EXPECT_EQ(bubble.height(), fromHeight);
        EXPECT_LE(largestDifference(bubble.grab().toImage(), before), 2);

        // Frames through the first half of the spring's time.
        struct Frame {
            QImage image;
            int navigationTop;
        };
        std::vector<Frame> frames;
        for (int k = 1; k <= 32; ++k) {
            springTo(view, k / 64.0);
            ASSERT_TRUE(bubble.isRasterized());
            frames.push_back({bubble.grab().toImage(), bubble.navigation()->y()});
            // The live footer rides on the moving bottom edge, where it is drawn.
            EXPECT_EQ(paddingUnderNavigation(bubble), 16);
        }
        const int middleHeight = frames[7].image.deviceIndependentSize().toSize().height();
        springTo(view, 0.999);
        ASSERT_TRUE(bubble.isRasterized());
        const QImage last = bubble.grab().toImage();

        settle();
        EXPECT_FALSE(bubble.isRasterized());
        const int toHeight = bubble.height();
        const int newContentBottom = contentBottom(bubble);
        EXPECT_EQ(toHeight, bubble.heightForWidth(312));
        EXPECT_GT(std::abs(toHeight - fromHeight), 20) << "the steps differ in height";
        EXPECT_GT(middleHeight, std::min(fromHeight, toHeight));
        EXPECT_LT(middleHeight, std::max(fromHeight, toHeight));
        // The last frame of the pictures is the bubble itself at the new step
        // (the capsules a thousandth short of their widths).
        const QImage after = bubble.grab().toImage();
        ASSERT_EQ(last.size(), after.size());
        EXPECT_LE(largestDifference(last, after), 6);

        // Between the header (whose capsules move) and the lowest the footer
        // comes, and in the footer where its live buttons are now: at most one
        // step shows in any frame; the old one goes before the footer reaches
        // its content, the new one comes once the footer has cleared its own.
        const QColor card = surfaceWindowColor(bubble, state->surface());
        const int top = bubble.header()->geometry().bottom() + 1;
        const int bottom = std::min(footerBefore, bubble.navigation()->y()) - 20;
        // Inside the card's padding: its border is drawn live around the pictures.
        const QRect content(16, top, static_cast<int>(bubble.cardRect().width()) - 32, bottom - top);
        ASSERT_GT(content.height(), 60);
        const QImage a = part(before, content), b = part(after, content);
        EXPECT_GT(largestDifference(a, b), 40) << "the step's content changed";
        const QSize navigationSize = bubble.navigation()->size();
        const auto footer = [&](const QImage& image, int navigationTop) {
            return part(image, QRect(QPoint(bubble.navigation()->x(), navigationTop), navigationSize));
        };
        const QImage footerA = footer(before, footerBefore), footerB = footer(after, bubble.navigation()->y());
        double oldShown = 1, newShown = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const Frame& f = frames[i];
            const QImage m = part(f.image, content);
            const double oldNow = exposure(m, a, b, card), newNow = exposure(m, b, a, card);
            EXPECT_LT(std::min(oldNow, newNow), 0.04) << oldNow << " and " << newNow;
            EXPECT_LE(distanceFromOneStep(m, a, b, card), 12);
            // "Done & Start" is never drawn over "Next".
            EXPECT_LE(distanceFromOneStep(footer(f.image, f.navigationTop), footerA, footerB, card), 12);
            const int footerTop = f.navigationTop - kFooterAboveNavigation;
            if (footerTop <= oldContentBottom) {
                EXPECT_LT(oldNow, 0.04) << "the old content under the footer";
            }
            if (footerTop <= newContentBottom) {
                EXPECT_LT(newNow, 0.04) << "the new content under the footer";
            }
            // The old step only goes, the new one only comes.
            EXPECT_LE(oldNow, oldShown + 0.04);
            EXPECT_GE(newNow, newShown - 0.04);
            oldShown = oldNow;
            newShown = newNow;
        }
        EXPECT_LT(oldShown, 0.04) << "the old step is gone half-way";
        EXPECT_GT(newShown, 0.9) << "the new step is there half-way";

        // The children stand where the new step's layout puts them.
        const QRect navigation = bubble.navigation()->geometry();
        const QRect body = bubble.bodyLabel()->geometry();
        bubble.layout()->invalidate();
        bubble.layout()->activate();
        EXPECT_EQ(bubble.navigation()->geometry(), navigation);
        EXPECT_EQ(bubble.bodyLabel()->geometry(), body);
        EXPECT_EQ(paddingUnderNavigation(bubble), 16);
        state->setLastError(std::nullopt);
    }
}

// A change made while the bubble keeps its picture, laid out but with
// nothing drawn before the next step: that step change starts from the
// bubble as it is now, never from the picture taken while all was still.
TEST_F(Bubble, TheNextStepChangeStartsFromTheBubbleAsItIsNow) {
    struct Case {
        const char* name;
        OnboardingStep at;
        std::function<void(AppState&)> change;
        // Whether the bubble shows it: if not, the kept picture stays.
        bool shows = true;
    };
    const Case cases[] = {
        {"nothing", OnboardingStep::helperService, [](AppState&) {}, false},
        {"new readings, as the poll brings them every second", OnboardingStep::helperService, bringNewReadings,
         false},
        {"a new limit quoted in the body", OnboardingStep::helperService, [](AppState& s) { s.setFailsafeTempC(91); }},
        {"an error under the install button", OnboardingStep::helperService,
         [](AppState& s) { s.setLastError(QStringLiteral("The administrator prompt was dismissed.")); }},
        {"another surface", OnboardingStep::helperService,
         [](AppState& s) { s.setSurface(AppearanceSurface::pureBlack); }},
        {"another language", OnboardingStep::helperService, [](AppState& s) { s.setLanguage(AppLanguage::zhHans); }},
        {"launch at login turned on elsewhere", OnboardingStep::settingsAndFinish,
         [](AppState& s) { s.setLaunchAtLogin(true); }},
    };
    OnboardingWizardView& view = present(OnboardingStep::helperService);
    CoachMarkBubble& bubble = *view.bubble();
    const int failsafe = state->failsafeTempC();
    const AppearanceSurface surface = state->surface();
    const AppLanguage language = state->language();
    ASSERT_FALSE(state->launchAtLogin());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setFailsafeTempC(failsafe);
        state->setLastError(std::nullopt);
        state->setSurface(surface);
        state->setLanguage(language);
        state->setLaunchAtLogin(false);
        state->setOnboardingStep(c.at);
        settle();
        QApplication::processEvents();
        const QImage still = bubble.grab().toImage();
        // All still: the picture of the bubble as it is is taken and kept.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bubble.hasKeptPicture(); }));
        c.change(*state);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!c.shows) {
            ASSERT_TRUE(bubble.hasKeptPicture());
        }
        state->setOnboardingStep(OnboardingStep::coolingModes);
        ASSERT_TRUE(bubble.isRasterized());
        const QImage first = bubble.grab().toImage();
        // The bubble drawn live at that step with the change.
        state->setOnboardingStep(c.at);
        settle();
        QApplication::processEvents();
        ASSERT_FALSE(bubble.isRasterized());
        const QImage now = bubble.grab().toImage();
        ASSERT_EQ(first.size(), now.size());
        if (c.shows) {
            ASSERT_TRUE(still.size() != now.size() || largestDifference(still, now) > 20) << "the change shows";
        }
        EXPECT_LE(largestDifference(first, now), 2);
    }
}

// While the daemon installs, its spinner turns in the bubble: nothing is
// still, so the tour takes no pictures ahead until the installation ends
// (the panel may keep the spring's last picture, which costs nothing).
TEST_F(Bubble, NothingIsPreparedWhileASpinnerTurns) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    IlluminatedPanel& panel = *view.panel();
    state->setIsInstallingHelper(true);
    state->setOnboardingStep(OnboardingStep::helperService);
    settle();
    ASSERT_TRUE(bubble.daemonBlock()->isVisible());
    // A picture the bubble takes lasts until the spinner's next frame: look often.
    bool prepared = false;
    for (int waited = 0; waited < 3 * SpringCrossFade::kPrepareDelayMs; waited += 5) {
        QTest::qWait(5);
        prepared = prepared || bubble.hasKeptPicture() || panel.preparedPoses().size() > 1;
    }
    EXPECT_FALSE(prepared);

    state->setIsInstallingHelper(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bubble.hasKeptPicture() && panel.preparedPoses().size() == 2; }));
}

TEST_F(Bubble, ANextClickMidSpringWorksAndANewStepStartsFromTheFrameShown) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    CoachMarkNavigation& nav = *bubble.navigation();
    click(*nav.nextButton());
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());

    // Another step with the pictures up: the new spring starts from this frame.
    const QImage shown = bubble.grab().toImage();
    const int shownHeight = bubble.height();
    state->setOnboardingStep(OnboardingStep::coolingModes);
    ASSERT_TRUE(bubble.isRasterized());
    EXPECT_EQ(bubble.height(), shownHeight);
    EXPECT_LE(largestDifference(bubble.grab().toImage(), shown), 2);

    // A click on Next in the middle of that spring: it goes through, and the
    // step after starts its own spring.
    springTo(view, 1.0 / 8);
    KelvCapsulePill& next = *nav.nextButton();
    ASSERT_TRUE(next.isVisible());
    EXPECT_TRUE(next.isEnabled());
    EXPECT_TRUE(bubble.rect().contains(QRect(next.mapTo(&bubble, QPoint(0, 0)), next.size())));
    click(next);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::settingsAndFinish);
    EXPECT_TRUE(bubble.isRasterized());
    settle();
    EXPECT_FALSE(bubble.isRasterized());
    EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
    EXPECT_FALSE(next.isVisible());
    EXPECT_TRUE(nav.doneButton()->isVisible());
    EXPECT_TRUE(nav.doneButton()->isEnabled());
    EXPECT_TRUE(bubble.launchAtLoginToggle()->isVisible());
    EXPECT_TRUE(bubble.header()->isVisible());
}

TEST_F(Bubble, InputOrNewValuesEndThePicturesAndKeysStillWork) {
    OnboardingWizardView& view = present(OnboardingStep::menuBarLocator);
    CoachMarkBubble& bubble = *view.bubble();
    CoachMarkNavigation& nav = *bubble.navigation();

    // The body quotes the failsafe limit: an equal value keeps the pictures,
    // a new one ends them and shows at once.
    state->setOnboardingStep(OnboardingStep::helperService);
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());
    state->setFailsafeTempC(state->failsafeTempC());
    state->setHelperRunning(state->helperRunning());
    EXPECT_TRUE(bubble.isRasterized());
    state->setFailsafeTempC(88);
    EXPECT_FALSE(bubble.isRasterized());
    EXPECT_TRUE(bubble.bodyLabel()->text().contains(QStringLiteral("88")));
    EXPECT_EQ(bubble.height(), bubble.heightForWidth(312));
    settle();

    // Focus and keys in the middle of a spring: the focused button answers.
    state->setOnboardingStep(OnboardingStep::coolingModes);
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());
    nav.backButton()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(bubble.isRasterized());
    EXPECT_TRUE(nav.backButton()->hasFocus());
    QTest::keyClick(nav.backButton(), Qt::Key_Space);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);

    // Escape ends the tour in the middle of a spring.
    springTo(view, 1.0 / 8);
    ASSERT_TRUE(bubble.isRasterized());
    QPointer<SpotlightOverlayWindow> window = tour->window();
    QTest::keyClick(nav.backButton(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
    EXPECT_TRUE(state->hasCompletedOnboarding());
}

}  // namespace
}  // namespace kelvane::test
