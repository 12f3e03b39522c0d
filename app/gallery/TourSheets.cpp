// Gallery sheets of the onboarding tour: its overlay laid over a sample
// desktop, as a compositor shows the translucent window, so the dimming, the
// glows and the shadows show. Each step on each surface in both languages;
// the daemon step while installing, after a failure, with the daemon
// running and with one that runs but is busy or refuses this user; the last
// step after launch at login was refused; the quick slider let go without
// the daemon; the first, the daemon and the cooling-mode steps with the SMC
// out of reach; the first, the daemon and the cooling-mode steps on a Mac
// without fans; frames in the middle of a step's spring; the bubble through each
// step change, frame by frame; and a tooltip of the replica's header.
#include <cerrno>
#include <functional>
#include <memory>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/OnboardingWizardView.hpp"
#include "onboarding/ReplicaCoolingModeBlock.hpp"
#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/ReplicaHeader.hpp"
#include "state/AppState.hpp"
#include "state/LoginItemService.hpp"
#include "state/StateMessages.hpp"
#include "state/WindowRouter.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvToolTipPanel.hpp"
#include "theme/KelvToolTipPresenter.hpp"
#include "theme/SquirclePath.hpp"

using namespace kelvane;
using namespace kelvane::gallery;

namespace {

// A laptop's available screen area below the menu bar.
constexpr QSize kScreen{1280, 775};

// A sample wallpaper with two windows on it: colour and detail for the
// backdrop to dim.
QImage desktop(const Context& gallery) {
    QImage image = gallery.canvas(kScreen.width(), kScreen.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, kScreen.width(), kScreen.height());
    sky.setColorAt(0, srgb(0.20, 0.42, 0.78));
    sky.setColorAt(0.55, srgb(0.55, 0.36, 0.72));
    sky.setColorAt(1, srgb(0.95, 0.55, 0.42));
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(kScreen)), sky);
    QRadialGradient sun(QPointF(kScreen.width() * 0.8, kScreen.height() * 0.85), 420);
    sun.setColorAt(0, QColor(255, 230, 180, 170));
    sun.setColorAt(1, QColor(255, 230, 180, 0));
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(kScreen)), sun);
    for (const QRectF& window : {QRectF(60, 70, 520, 360), QRectF(300, 300, 560, 380)}) {
        painter.fillPath(continuousRoundedRect(window, 10), QColor(248, 248, 250));
        painter.fillPath(continuousRoundedRect(QRectF(window.topLeft(), QSizeF(window.width(), 28)), 10),
                         QColor(228, 228, 232));
        painter.fillRect(QRectF(window.left(), window.top() + 18, window.width(), 10), QColor(228, 228, 232));
        int dot = 0;
        for (const QColor& color : {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)})
            painter.fillPath(capsule(QRectF(window.left() + 12 + 18 * dot++, window.top() + 8, 12, 12)), color);
        for (int line = 0; line < 9; ++line)
            painter.fillRect(QRectF(window.left() + 24, window.top() + 52 + 30 * line, window.width() * (0.4 + 0.06 * (line % 5)), 10),
                             QColor(200, 200, 208));
    }
    return image;
}

struct Tour {
    std::unique_ptr<AppState> state;
    WindowRouter router;
    std::unique_ptr<OnboardingWizardView> view;
};

// A tour at `step` over the standard machine, with `prepare` run on the
// state before the view is built.
std::unique_ptr<Tour> makeTour(const Appearance& appearance, AppLanguage language, OnboardingStep step,
                               const std::function<void(AppState&)>& prepare = {}) {
    auto tour = std::make_unique<Tour>();
    tour->state = makeState(appearance, language, seededHardware());
    publishHardware(*tour->state);
    tour->state->setOnboardingStep(step);
    if (prepare) prepare(*tour->state);
    tour->view = std::make_unique<OnboardingWizardView>(*tour->state, tour->router);
    tour->view->setAttribute(Qt::WA_TranslucentBackground);
    tour->view->resize(kScreen);
    tour->view->show();
    QApplication::processEvents();
    finishAnimations(*tour->view);
    QApplication::processEvents();
    return tour;
}

// The overlay as the compositor lays it over the desktop. (Grabbed, not
// rendered through a painter: Qt's render() with a painter misplaces the
// children that carry a graphics effect, such as the press style.)
void saveOverDesktop(Context& gallery, OnboardingWizardView& view, const QString& name) {
    QImage image = desktop(gallery);
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), view.grab().toImage());
    painter.end();
    gallery.save(image, name);
}

QString stepName(OnboardingStep step) {
    return QStringLiteral("step%1").arg(rawValue(step) + 1);
}

}  // namespace

KELVANE_GALLERY_SHEET("tour") {
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances())
            for (const OnboardingStep step : allOnboardingSteps) {
                auto tour = makeTour(appearance, language, step);
                saveOverDesktop(gallery, *tour->view,
                                QStringLiteral("tour-%1-%2-%3")
                                    .arg(stepName(step), appearance.name(), languageName(language)));
            }
}

KELVANE_GALLERY_SHEET("tour-daemon") {
    struct Case {
        const char* name;
        std::function<void(AppState&)> prepare;
    };
    const std::vector<Case> cases = {
        {"installing", [](AppState& state) { state.setIsInstallingHelper(true); }},
        {"failed",
         [](AppState& state) {
             state.setLastError(QStringLiteral("The administrator prompt was dismissed. <b>Nothing</b> was installed."));
         }},
        {"running", [](AppState& state) { state.setHelperRunning(true); }},
        // There but silent, with the message the poll leaves for the panel.
        {"busy",
         [](AppState& state) {
             state.setHelperSilence(AppState::HelperSilence::busy);
             state.setLastError(BilingualText::of(StateMessages::daemonBusy));
         }},
        {"refused",
         [](AppState& state) {
             state.setHelperSilence(AppState::HelperSilence::refused);
             state.setLastError(BilingualText::of(StateMessages::daemonRefused));
         }},
    };
    for (AppLanguage language : languages())
        for (const Appearance& appearance : {appearances()[0], appearances()[2], appearances()[3]})
            for (const Case& c : cases) {
                auto tour = makeTour(appearance, language, OnboardingStep::helperService, c.prepare);
                saveOverDesktop(gallery, *tour->view,
                                QStringLiteral("tour-daemon-%1-%2-%3")
                                    .arg(QString::fromLatin1(c.name), appearance.name(), languageName(language)));
            }
}

// The last step after launch at login was refused: the box off, the reason under it.
KELVANE_GALLERY_SHEET("tour-login") {
    for (AppLanguage language : languages())
        for (const Appearance& appearance : {appearances()[0], appearances()[2], appearances()[3]}) {
            auto tour = makeTour(appearance, language, OnboardingStep::settingsAndFinish, [](AppState& state) {
                const LoginItemError refusal(LoginItemError::Step::createFolder, "/home/user/.config/autostart",
                                             ENOTDIR);
                state.setLaunchAtLoginError(StateMessages::loginItemFailed(refusal));
            });
            saveOverDesktop(gallery, *tour->view,
                            QStringLiteral("tour-login-refused-%1-%2").arg(appearance.name(), languageName(language)));
        }
}

// The SMC out of reach, the daemon running on: the replica's fans box says
// the fans cannot be read, the first step counts nothing it cannot read,
// and the daemon step claims no control (nothing written, no failsafe).
KELVANE_GALLERY_SHEET("tour-smc-out-of-reach") {
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances())
            for (const OnboardingStep step :
                 {OnboardingStep::menuBarLocator, OnboardingStep::helperService, OnboardingStep::coolingModes}) {
                auto tour = makeTour(appearance, language, step, [](AppState& state) {
                    state.setHelperRunning(true);
                    state.setSmcOutOfReach(true);
                    state.setFans({});
                    state.setSensors({});
                    state.setLastError(
                        StateMessages::daemonReported(QStringLiteral("Unable to open AppleSMC IOKit service.")));
                });
                saveOverDesktop(gallery, *tour->view,
                                QStringLiteral("tour-smc-out-of-reach-%1-%2-%3")
                                    .arg(stepName(step), appearance.name(), languageName(language)));
            }
}

// A Mac without fans: the first step counts its readings and says it has
// no fans; the daemon step, without the daemon and with it running, offers
// no installation and claims no control; the cooling-mode step promises no
// fan to hear.
KELVANE_GALLERY_SHEET("tour-fanless") {
    const struct {
        OnboardingStep step;
        bool daemonRunning;
    } shots[] = {{OnboardingStep::menuBarLocator, false},
                 {OnboardingStep::helperService, false},
                 {OnboardingStep::helperService, true},
                 {OnboardingStep::coolingModes, false}};
    for (AppLanguage language : languages())
        for (const Appearance& appearance : {appearances()[0], appearances()[3]})
            for (const auto& shot : shots) {
                auto tour = makeTour(appearance, language, shot.step, [&shot](AppState& state) {
                    state.setFans({});
                    state.setHelperRunning(shot.daemonRunning);
                });
                const QString daemon = shot.daemonRunning ? QStringLiteral("-running") : QString();
                saveOverDesktop(gallery, *tour->view,
                                QStringLiteral("tour-fanless-%1%2-%3-%4")
                                    .arg(stepName(shot.step), daemon, appearance.name(), languageName(language)));
            }
}

// The quick slider dragged and let go without the daemon, or with one that
// refuses this user: the draft goes back to the stored speed and the reason
// takes the title's place.
KELVANE_GALLERY_SHEET("tour-slider") {
    for (const bool refusing : {false, true})
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances()) {
            auto tour = makeTour(appearance, language, OnboardingStep::coolingModes, [refusing](AppState& state) {
                if (refusing) state.setHelperSilence(AppState::HelperSilence::refused);
            });
            KelvSlider& slider = *tour->view->panel()->coolingBlock()->fansBox()->slider();
            const QPointF from = slider.knobRect().center();
            const QPointF to(slider.trackRect().left() + slider.trackRect().width() * 0.8, from.y());
            for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, from}, {QEvent::MouseMove, to},
                                           {QEvent::MouseButtonRelease, to}}) {
                QMouseEvent event(type, at, slider.mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&slider, &event);
            }
            QApplication::processEvents();
            saveOverDesktop(gallery, *tour->view,
                            QStringLiteral("tour-slider-%1-%2-%3")
                                .arg(refusing ? "daemon-refusing" : "refused", appearance.name(), languageName(language)));
        }
}

// The spring part of the way from one step to the next (15 % of its time is
// about 40 % of its travel): the bubble shrinks from the second step to the
// third and grows from the third to the last.
KELVANE_GALLERY_SHEET("tour-spring") {
    struct Case {
        OnboardingStep from;
        OnboardingStep to;
        double fraction;
    };
    const Case cases[] = {
        {OnboardingStep::menuBarLocator, OnboardingStep::helperService, 0.25},
        {OnboardingStep::menuBarLocator, OnboardingStep::helperService, 0.5},
        {OnboardingStep::helperService, OnboardingStep::coolingModes, 0.5},
        {OnboardingStep::helperService, OnboardingStep::coolingModes, 0.15},
        {OnboardingStep::coolingModes, OnboardingStep::settingsAndFinish, 0.15},
    };
    for (const Case& c : cases) {
        auto tour = makeTour(appearances()[1], AppLanguage::en, c.from);
        tour->state->setOnboardingStep(c.to);
        QVariantAnimation* spring = tour->view->spring()->animation();
        spring->pause();
        spring->setCurrentTime(static_cast<int>(spring->duration() * c.fraction));
        QApplication::processEvents();
        saveOverDesktop(gallery, *tour->view,
                        QStringLiteral("tour-spring-%1-%2-%3")
                            .arg(stepName(c.from), stepName(c.to))
                            .arg(static_cast<int>(c.fraction * 100)));
        spring->setCurrentTime(spring->duration());
    }
}

// The bubble through a step change, frame by frame (the fractions are of the
// spring's time): the old step goes before the new one comes, and the
// footer never cuts either.
KELVANE_GALLERY_SHEET("tour-step-change") {
    struct Case {
        OnboardingStep from;
        OnboardingStep to;
        bool failedInstall;
    };
    const Case cases[] = {
        {OnboardingStep::menuBarLocator, OnboardingStep::helperService, false},
        {OnboardingStep::helperService, OnboardingStep::coolingModes, false},
        {OnboardingStep::helperService, OnboardingStep::coolingModes, true},
        {OnboardingStep::coolingModes, OnboardingStep::settingsAndFinish, false},
        {OnboardingStep::settingsAndFinish, OnboardingStep::coolingModes, false},
    };
    const double fractions[] = {0, 0.02, 0.04, 0.06, 0.08, 0.12, 0.18, 0.3, 1};
    for (const Appearance& appearance : {appearances()[1], appearances()[2]})
        for (AppLanguage language : languages())
            for (const Case& c : cases) {
                auto tour = makeTour(appearance, language, c.from, [&](AppState& state) {
                    if (c.failedInstall)
                        state.setLastError(QStringLiteral("The administrator prompt was dismissed. Nothing was installed."));
                });
                const QRect before = tour->view->bubble()->geometry();
                tour->state->setOnboardingStep(c.to);
                QVariantAnimation* spring = tour->view->spring()->animation();
                spring->pause();
                const QImage backdrop = desktop(gallery);
                std::vector<QImage> frames;
                QRect area = before;
                for (const double fraction : fractions) {
                    spring->setCurrentTime(static_cast<int>(spring->duration() * fraction));
                    QApplication::processEvents();
                    area |= tour->view->bubble()->geometry();
                    frames.push_back(tour->view->grab().toImage());
                }
                area.adjust(-12, -12, 12, 24);
                constexpr int kColumns = 3;
                const int rows = (static_cast<int>(frames.size()) + kColumns - 1) / kColumns;
                QImage strip = gallery.canvas(area.width() * kColumns, area.height() * rows, Qt::black);
                QPainter painter(&strip);
                for (std::size_t i = 0; i < frames.size(); ++i) {
                    const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
                    const QPointF at(area.width() * column, area.height() * row);
                    painter.drawImage(QRectF(at, QSizeF(area.size())), backdrop,
                                      QRectF(QPointF(area.topLeft()) * gallery.ratio(), QSizeF(area.size()) * gallery.ratio()));
                    painter.drawImage(QRectF(at, QSizeF(area.size())), frames[i],
                                      QRectF(QPointF(area.topLeft()) * gallery.ratio(), QSizeF(area.size()) * gallery.ratio()));
                }
                painter.end();
                gallery.save(strip, QStringLiteral("tour-step-change-%1-%2%3-%4-%5")
                                        .arg(stepName(c.from), stepName(c.to),
                                             c.failedInstall ? QStringLiteral("-error") : QString(), appearance.name(),
                                             languageName(language)));
                spring->setCurrentTime(spring->duration());
            }
}

// The settings button's tooltip on the last step, where the pointer rests on
// it: one line in the surface's look, just below the button.
KELVANE_GALLERY_SHEET("tour-tooltip") {
    KelvToolTipPresenter presenter(*qApp);
    for (AppLanguage language : languages())
        for (const Appearance& appearance : appearances()) {
            auto tour = makeTour(appearance, language, OnboardingStep::settingsAndFinish);
            QWidget& button = *tour->view->panel()->header()->settingsButton();
            const QPoint at(button.width() / 2, button.height() / 2);
            QHelpEvent hover(QEvent::ToolTip, at, button.mapToGlobal(at));
            QApplication::sendEvent(&button, &hover);
            QImage image = desktop(gallery);
            QPainter painter(&image);
            painter.drawImage(QPointF(0, 0), tour->view->grab().toImage());
            if (KelvToolTipPanel* panel = presenter.shownPanel())
                painter.drawImage(QPointF(panel->pos() - tour->view->mapToGlobal(QPoint(0, 0))), panel->grab().toImage());
            painter.end();
            const QRect area(tour->view->width() - 420, 0, 420, 200);
            gallery.save(image.copy(QRectF(QPointF(area.topLeft()) * gallery.ratio(), QSizeF(area.size()) * gallery.ratio()).toRect()),
                         QStringLiteral("tour-tooltip-%1-%2").arg(appearance.name(), languageName(language)));
        }
}
