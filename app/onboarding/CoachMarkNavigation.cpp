/*
 * Builds the tour bubble's navigation row of four pills and keeps it in line with the state's
 * onboarding step and look. The constructor styles the pills and wires them: Skip and "Done &
 * Start" call the state's completeOnboarding, while Back and Next move the state's step by one.
 * refresh() runs at construction, on look changes and on palette changes. It picks the shown pills
 * from the step, relabels and restyles them from TourLook, then places them again. Skip and Back
 * sit at the left edge and Next and Done at the right edge, each at its size hint and centred
 * vertically.
 */
#include "onboarding/CoachMarkNavigation.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>

#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvControlLook.hpp"

namespace kelvane {

namespace {

// The pill is parented to `parent`, so Qt deletes it with the row; `name` becomes its object name.
KelvCapsulePill* makeStepButton(const char* name, QWidget* parent) {
    auto* button = new KelvCapsulePill(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Moves the state's step by `delta` when that step exists.
void moveStep(AppState& state, int delta) {
    if (const auto step = onboardingStepFromRaw(rawValue(state.onboardingStep()) + delta)) state.setOnboardingStep(*step);
}

}  // namespace

CoachMarkNavigation::CoachMarkNavigation(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      skip_(makeStepButton("tourSkipButton", this)),
      back_(makeStepButton("tourBackButton", this)),
      next_(makeStepButton("tourNextButton", this)),
      done_(makeStepButton("tourDoneButton", this)) {
    // The row's height is its sizeHint's, the tallest pill's.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    skip_->setTextFont(11.5);
    skip_->setPadding(0, 2);
    back_->setTextFont(11);
    back_->setPadding(10, 2.5);
    back_->setCornerRadius(5);
    // Next and Done share one size and press feedback.
    for (KelvCapsulePill* button : {next_, done_}) {
        button->setTextFont(12);
        button->setPadding(14, 6);
        button->setPressFeedback(true);
    }
    next_->setSymbol(QStringLiteral("arrow.right"), KelvCapsulePill::SymbolSide::trailing);
    next_->setSymbolFont(10.5, QFont::Bold);

    // The state outlives the tour; the handlers that end it hold only the state.
    connect(skip_, &QAbstractButton::clicked, &state_, &AppState::completeOnboarding);
    connect(done_, &QAbstractButton::clicked, &state_, &AppState::completeOnboarding);
    // These handlers are tied to this row, so they go with it; Skip's and Done's stay on the
    // state.
    connect(back_, &QAbstractButton::clicked, this, [this] { moveStep(state_, -1); });
    connect(next_, &QAbstractButton::clicked, this, [this] { moveStep(state_, +1); });
    connectLookChanges(state_, this, [this] { refresh(); });
    // The pills get their visibility, labels and looks before the first show.
    refresh();
}

void CoachMarkNavigation::refresh() {
    const TourLook look = TourLook::of(state_, *this);
    const OnboardingStep step = state_.onboardingStep();
    // Only these two steps are special; on every other step Back and Next both show.
    const bool first = step == OnboardingStep::menuBarLocator;
    const bool last = step == OnboardingStep::settingsAndFinish;
    // On each step exactly one pill shows on each side.
    skip_->setVisible(first);
    back_->setVisible(!first);
    next_->setVisible(!last);
    done_->setVisible(last);

    skip_->setLabel(look.l10n.t(QStringLiteral("跳过"), QStringLiteral("Skip")));
    // Skip uses the same look for both looks it takes, coloured with the secondary colour.
    const KelvPillLook plain{{}, look.secondary(), {}, 0, QFont::Normal};
    skip_->setLooks(plain, plain);
    back_->setLabel(look.l10n.t(QStringLiteral("上一步"), QStringLiteral("Back")));
    const KelvPillLook push{{{KelvControlLook::bezelFill(look.scheme)}}, look.primary(),
                            KelvControlLook::bezelBorder(look.scheme), 0.5, QFont::Normal};
    back_->setLooks(push, push);
    next_->setLabel(look.l10n.t(QStringLiteral("下一步"), QStringLiteral("Next")));
    done_->setLabel(look.l10n.t(QStringLiteral("完成并开始使用"), QStringLiteral("Done & Start")));
    const KelvPillLook prominent{look.palette.accentGradient(), Qt::white, {}, 0, QFont::DemiBold};
    for (KelvCapsulePill* button : {skip_, back_, next_, done_}) button->setAccent(look.accent());
    next_->setLooks(prominent, prominent);
    done_->setLooks(prominent, prominent);
    // New labels change the size hints, so the pills are placed again at once; the event argument
    // is unused, so null is passed.
    resizeEvent(nullptr);
    // Lets the parent layout pick up a height changed by the new fonts or labels.
    updateGeometry();
}

QSize CoachMarkNavigation::sizeHint() const {
    int height = 0;
    // Hidden pills count too, so the row keeps one height across steps; the width is always 268.
    for (const KelvCapsulePill* button : {skip_, back_, next_, done_}) height = std::max(height, button->sizeHint().height());
    return {268, height};
}

void CoachMarkNavigation::resizeEvent(QResizeEvent*) {
    for (KelvCapsulePill* left : {skip_, back_}) {
        const QSize hint = left->sizeHint();
        // Vertically centred: a 30-pixel row and a 22-pixel hint give y = 4.
        left->setGeometry(0, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    for (KelvCapsulePill* right : {next_, done_}) {
        const QSize hint = right->sizeHint();
        // Right-aligned: x is the row's width less the pill's hint width.
        right->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

void CoachMarkNavigation::changeEvent(QEvent* event) {
    // TourLook is read from this widget as well as the state, so a new palette restyles the pills.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace kelvane
