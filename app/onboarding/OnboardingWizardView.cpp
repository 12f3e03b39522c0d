#include "onboarding/OnboardingWizardView.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include "onboarding/CoachMarkBubble.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/IlluminatedPanel.hpp"
#include "onboarding/ReplicaCoolingModeBlock.hpp"
#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/SpringCrossFade.hpp"
#include "onboarding/TourLook.hpp"
#include "onboarding/TourSpring.hpp"
#include "state/AppState.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

// The callout's capsule.
constexpr qreal kCalloutSymbolPoints = 13;
constexpr qreal kCalloutTextPoints = 12.5;
constexpr qreal kCalloutSpacing = 6;
constexpr qreal kCalloutPaddingH = 14;
constexpr qreal kCalloutPaddingV = 7;
constexpr qreal kCalloutShadowOpacity = 0.75;
constexpr qreal kCalloutShadowRadius = 12;
// The callout keeps this far from the window's side edges.
constexpr qreal kCalloutEdge = 8;
// At its round end the arrow may stand this close to the capsule's end.
constexpr qreal kCalloutArrowToEnd = 12;
// The clear space left around the item in the dimming.
constexpr int kItemClearance = 4;

// Shadows of the bubble, its pointer and the panel.
constexpr qreal kBubbleShadowOpacity = 0.35;
constexpr qreal kBubbleShadowRadius = 18;
constexpr QPointF kBubbleShadowOffset{0, 6};
constexpr qreal kPointerGlowOpacity = 0.8;
constexpr qreal kPointerGlowRadius = 6;
constexpr qreal kPanelShadowOpacity = 0.45;
constexpr qreal kPanelShadowRadius = 22;
constexpr QPointF kPanelShadowOffset{0, 8};

// The upper bound wins when the bounds cross; a value that is no number
// takes the lower one.
double clampedDraft(double value, double lower, double upper) {
    if (!std::isfinite(value)) value = lower;
    return std::min(std::max(value, lower), upper);
}

}  // namespace

OnboardingWizardView::OnboardingWizardView(AppState& state, WindowRouter& router, QWidget* parent)
    : QWidget(parent), state_(state), bubble_(new CoachMarkBubble(state, this)),
      panel_(new IlluminatedPanel(state, router, this)), exit_(new KelvCapsulePill(this)),
      spring_(new BlendAnimator(QStringLiteral("stepSpring"), TourSpring::durationMs(), TourSpring::easing(), this)),
      target_(state.onboardingStep()), pose_(TourStepPose::forStep(target_)), from_(pose_) {
    setObjectName(QStringLiteral("onboardingWizardView"));
    // The tour opens with no control focused (Qt would focus the first one
    // on activation); Tab reaches them.
    setFocusPolicy(Qt::ClickFocus);
    exit_->setObjectName(QStringLiteral("tourExitButton"));
    exit_->setSymbol(QStringLiteral("xmark.circle.fill"));
    exit_->setSymbolFont(12, QFont::Normal);
    exit_->setTextFont(11.5);
    exit_->setSpacing(6);
    exit_->setPadding(14, 7);
    exit_->setPressFeedback(true);
    const KelvPillLook exitLook{{{atOpacity(Qt::black, 0.55)}}, atOpacity(Qt::white, 0.88), atOpacity(Qt::white, 0.22),
                                0.8, QFont::Medium};
    exit_->setLooks(exitLook, exitLook);
    // The state outlives the tour: the handler holds the state, not this view.
    connect(exit_, &QAbstractButton::clicked, &state_, &AppState::completeOnboarding);

    connect(spring_, &BlendAnimator::valueChanged, this, &OnboardingWizardView::springMoved);
    connect(spring_->animation(), &QAbstractAnimation::finished, panel_, &IlluminatedPanel::restSpring);
    connect(spring_->animation(), &QAbstractAnimation::finished, bubble_, &CoachMarkBubble::endSpring);
    // The bubble's height follows the spring, or its new step's layout once its pictures end.
    connect(bubble_, &CoachMarkBubble::presentedHeightChanged, this, &OnboardingWizardView::applyPose);
    connect(&state_, &AppState::onboardingStepChanged, this, &OnboardingWizardView::stepChanged);
    connectLookChanges(state_, this, [this] { refresh(); });
    bubble_->installEventFilter(this);
    panel_->installEventFilter(this);
    itemCheck_ = new QTimer(this);
    itemCheck_->setInterval(kItemCheckMs);
    connect(itemCheck_, &QTimer::timeout, this, &OnboardingWizardView::locateItem);
    shadowsAhead_ = new QTimer(this);
    shadowsAhead_->setSingleShot(true);
    // Before the bubble and the replica take their pictures: no one moment does all the work.
    shadowsAhead_->setInterval(SpringCrossFade::kPrepareDelayMs / 2);
    connect(shadowsAhead_, &QTimer::timeout, this, &OnboardingWizardView::prepareShadows);
    connect(spring_->animation(), &QAbstractAnimation::finished, shadowsAhead_, qOverload<>(&QTimer::start));
    refresh();
    applyPose();
}

void OnboardingWizardView::setMenuBarItemLocator(ItemLocator locator) {
    itemLocator_ = std::move(locator);
    locateItem();
}

void OnboardingWizardView::locateItem() {
    const bool calloutUp = target_ == OnboardingStep::menuBarLocator && isVisible();
    if (!itemLocator_ || !calloutUp) {
        itemCheck_->stop();
    } else if (!itemCheck_->isActive()) {
        itemCheck_->start();
    }
    QRect item;
    if (itemLocator_) {
        const QRect global = itemLocator_();
        if (!global.isEmpty()) item = QRect(mapFromGlobal(global.topLeft()), global.size());
    }
    if (item == itemRect_) return;
    itemRect_ = item;
    layOutChildren();
    update();
}

double OnboardingWizardView::sliderDraftRPM() const {
    return panel_->coolingBlock()->fansBox()->draftRPM();
}

QString OnboardingWizardView::calloutText() const {
    return state_.l10n().t(QStringLiteral("Kelvane 常驻在顶部菜单栏这里"),
                           QStringLiteral("Kelvane lives up here in your Menu Bar"));
}

QString OnboardingWizardView::exitText() const {
    return state_.l10n().t(QStringLiteral("按 ESC 或点此退出新手引导"), QStringLiteral("Press ESC or click to exit tour"));
}

void OnboardingWizardView::refresh() {
    calloutSize_ = QSizeF();
    const QPalette surface = SurfaceBackgroundModifier{state_.surface()}.palette();
    bubble_->setPalette(surface);
    panel_->setPalette(surface);
    exit_->setLabel(exitText());
    exit_->setAccent(state_.accentColor());
    layOutChildren();
    update();
    shadowsAhead_->start();
}

void OnboardingWizardView::stepChanged() {
    target_ = state_.onboardingStep();
    locateItem();
    // A new spring from wherever the pieces are now, even mid-way.
    from_ = pose_;
    QVariantAnimation* spring = spring_->animation();
    spring->stop();
    spring->setStartValue(0.0);
    spring->setEndValue(1.0);
    spring->start();
    panel_->beginSpring(from_, TourStepPose::forStep(target_));
    // Nothing animates unseen: a hidden tour takes the new pose at once.
    if (!isVisible()) spring->setCurrentTime(spring->duration());
}

void OnboardingWizardView::springMoved() {
    pose_ = TourStepPose::mix(from_, TourStepPose::forStep(target_), spring_->value());
    panel_->setSpringProgress(spring_->value());
    bubble_->setSpringProgress(spring_->value());
    applyPose();
}

void OnboardingWizardView::applyPose() {
    panel_->setPose(pose_);
    bubble_->header()->setCapsuleWidths(pose_.capsuleWidths);
    layOutChildren();
    // The shadows' colours and the callout's opacity change where they stand too.
    update(shadowed_);
}

QRegion OnboardingWizardView::shadowedRegion() const {
    const auto around = [](const QRectF& rect, qreal blur, QPointF offset = {}) {
        const qreal m = SoftShadow::margin(blur);
        return rect.translated(offset).adjusted(-m, -m, m, m).united(rect).toAlignedRect();
    };
    QRegion region;
    region += around(bubble_->cardRect().translated(bubble_->pos()), kBubbleShadowRadius, kBubbleShadowOffset);
    region += around(bubble_->pointerRect().translated(bubble_->pos()), kPointerGlowRadius);
    region += around(QRectF(panel_->geometry()), kPanelShadowRadius, kPanelShadowOffset);
    if (pose_.callout > 0) region += around(calloutRect(), kCalloutShadowRadius);
    if (!itemRect_.isEmpty()) region += itemRect_.adjusted(-2 * kItemClearance, -2 * kItemClearance,
                                                           2 * kItemClearance, 2 * kItemClearance);
    return region;
}

void OnboardingWizardView::layOutChildren() {
    const int panelX = width() - kRowRight - IlluminatedPanel::kWidth;
    const int rowTop = static_cast<int>(std::lround(topInset() + pose_.rowTop));
    panel_->setGeometry(panelX, rowTop, IlluminatedPanel::kWidth, panel_->heightForWidth(IlluminatedPanel::kWidth));
    const int bubbleX = panelX - kRowSpacing - CoachMarkBubble::kWidth;
    const int bubbleTop = static_cast<int>(std::lround(topInset() + pose_.rowTop + pose_.bubbleTop));
    bubble_->setGeometry(bubbleX, bubbleTop, CoachMarkBubble::kWidth, bubble_->presentedHeight());
    const QSize exit = exit_->sizeHint();
    exit_->setGeometry(kExitMargin, height() - kExitMargin - exit.height(), exit.width(), exit.height());
    // Only where the pieces, their shadows and the callout were and are now,
    // whether a step moved them or their contents sized them: the rest of the
    // backdrop stays as it is.
    const QRegion shadowed = shadowedRegion();
    if (shadowed != shadowed_) update(shadowed_ | shadowed);
    shadowed_ = shadowed;
}

QSizeF OnboardingWizardView::calloutSize() const {
    // Asked several times a frame while the callout moves: measured once per text and look.
    const QString shown = calloutText();
    if (calloutSize_.isValid() && shown == calloutSizeText_) return calloutSize_;
    const qreal text = KelvFont::advance(shown, kCalloutTextPoints, QFont::Bold);
    const qreal height = std::max(KelvFont::lineHeight(kCalloutTextPoints), kCalloutSymbolPoints);
    calloutSizeText_ = shown;
    calloutSize_ = {kCalloutSymbolPoints + kCalloutSpacing + text + 2 * kCalloutPaddingH, height + 2 * kCalloutPaddingV};
    return calloutSize_;
}

qreal OnboardingWizardView::topInset() const {
    if (itemRect_.isEmpty() || !itemRect_.intersects(rect())) return 0;
    return itemRect_.bottom() + 1 + kItemClearance;
}

OnboardingWizardView::CalloutPlacement OnboardingWizardView::restingCallout() const {
    const QSizeF size = calloutSize();
    const qreal top = topInset() + kCalloutTop;
    const qreal leadingArrow = kCalloutPaddingH + kCalloutSymbolPoints / 2;
    if (itemRect_.isEmpty()) {
        const QRectF capsule(width() - kCalloutRight - size.width(), top, size.width(), size.height());
        return {capsule, capsule.left() + leadingArrow, false};
    }
    // The arrow's centre under the item's: leading where the capsule then
    // fits, else at the trailing end; at either end it may move into the
    // round cap to reach an item near the edge.
    const qreal target = itemRect_.left() + itemRect_.width() / 2.0;
    const qreal cap = std::min(size.height() / 2, kCalloutArrowToEnd);
    if (target + size.width() - leadingArrow <= width() - kCalloutEdge) {
        const qreal left = std::max<qreal>(0, std::min(target - leadingArrow, target - cap));
        const qreal clampedLeft = target - leadingArrow >= kCalloutEdge ? target - leadingArrow : left;
        const QRectF capsule(clampedLeft, top, size.width(), size.height());
        return {capsule, std::clamp(target, capsule.left() + cap, capsule.left() + leadingArrow), false};
    }
    const qreal right = std::min<qreal>(width(), target + cap);
    const QRectF capsule(right - size.width(), top, size.width(), size.height());
    return {capsule, std::min(target, right - cap), true};
}

QRectF OnboardingWizardView::calloutRect() const {
    const QRectF rest = restingCallout().capsule;
    // It moves in from above the top edge as it fades in.
    return rest.translated(0, -(1 - pose_.callout) * (rest.bottom()));
}

QPointF OnboardingWizardView::calloutArrowTip() const {
    const CalloutPlacement rest = restingCallout();
    const QRectF callout = calloutRect();
    const QRectF arrow = Symbols::path("arrow.up", kCalloutSymbolPoints).boundingRect();
    return {rest.arrowX, callout.center().y() + arrow.top()};
}

void OnboardingWizardView::resizeEvent(QResizeEvent*) {
    locateItem();
    layOutChildren();
}

void OnboardingWizardView::moveEvent(QMoveEvent*) {
    locateItem();
}

void OnboardingWizardView::prepareShadows() {
    if (!isVisible() || spring_->animation()->state() == QAbstractAnimation::Running) return;
    for (const QColor& color : {QColor(Qt::black), state_.accentColor()})
        SoftShadow::prepareStretched(panel_->width(), IlluminatedPanel::kCornerRadius, kPanelShadowRadius,
                                     atOpacity(color, kPanelShadowOpacity), devicePixelRatioF());
}

void OnboardingWizardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    locateItem();
    shadowsAhead_->start();
    if (appeared_) return;
    appeared_ = true;
    setFocus(Qt::OtherFocusReason);
    panel_->coolingBlock()->fansBox()->setDraftRPM(
        clampedDraft(state_.quickConstantRPM(), state_.safeMinAllowedRPM(), state_.safeMaxAllowedRPM()));
    if (!state_.skipRestoreOnExit()) state_.refreshHardwareOnce();
}

void OnboardingWizardView::hideEvent(QHideEvent* event) {
    QVariantAnimation* animation = spring_->animation();
    if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->duration());
    itemCheck_->stop();
    QWidget::hideEvent(event);
}

bool OnboardingWizardView::eventFilter(QObject* watched, QEvent* event) {
    // The bubble's and the panel's heights follow their contents.
    if (event->type() == QEvent::LayoutRequest && (watched == bubble_ || watched == panel_)) layOutChildren();
    return QWidget::eventFilter(watched, event);
}

void OnboardingWizardView::paintEvent(QPaintEvent* event) {
    const QColor accent = state_.accentColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (itemRect_.intersects(rect())) {
        // The item stays clear of the dimming.
        QPainterPath dimmed;
        dimmed.addRect(rect());
        const QRect clear = itemRect_.adjusted(-kItemClearance, -kItemClearance, kItemClearance, kItemClearance);
        dimmed.addRoundedRect(clear, kItemClearance, kItemClearance);
        dimmed.setFillRule(Qt::OddEvenFill);
        painter.fillPath(dimmed, atOpacity(Qt::black, kBackdropOpacity));
    } else {
        // Banded: Qt hands a blend of more rows to its thread pool, whose
        // hand-offs cost more than the blend here.
        fillRectBanded(painter, QRectF(event->rect() & rect()), atOpacity(Qt::black, kBackdropOpacity));
    }

    const QPointF bubbleAt = bubble_->pos();
    // The bubble and the panel, painted over this, fill their shapes with the
    // opaque surface: their shadows need not be laid where they lie, away
    // from their corners and edges.
    const bool opaqueSurface = surfaceWindowColor(*this, state_.surface()).alpha() == 255;
    const auto covered = [opaqueSurface](const QWidget& piece, const QRectF& shape, qreal cornerRadius) {
        if (!opaqueSurface || !piece.isVisible()) return QRectF();
        return shape.adjusted(1, 2 * cornerRadius, -1, -2 * cornerRadius);
    };
    // The bubble's and the panel's heights move on each frame of a step
    // change: their shadows stretch rather than blur again.
    const QRectF card = bubble_->cardRect().translated(bubbleAt);
    SoftShadow::paintStretched(painter, card, CoachMarkBubble::kCornerRadius, kBubbleShadowRadius,
                               atOpacity(Qt::black, kBubbleShadowOpacity), kBubbleShadowOffset,
                               covered(*bubble_, card, CoachMarkBubble::kCornerRadius));
    // The pointer's glow: a soft disc behind the triangle.
    const QRectF pointer = bubble_->pointerRect().translated(bubbleAt);
    const qreal glow = std::min(pointer.width(), pointer.height()) * 0.7;
    SoftShadow::paint(painter, QRectF(pointer.center() - QPointF(glow / 2, glow / 2), QSizeF(glow, glow)), glow / 2,
                      kPointerGlowRadius, atOpacity(accent, kPointerGlowOpacity));

    const QRectF panel(panel_->geometry());
    for (const auto& [color, amount] : {std::pair{QColor(Qt::black), 1 - pose_.outlineAccent}, {accent, pose_.outlineAccent}}) {
        if (amount <= 0) continue;
        painter.setOpacity(amount);
        SoftShadow::paintStretched(painter, panel, IlluminatedPanel::kCornerRadius, kPanelShadowRadius,
                                   atOpacity(color, kPanelShadowOpacity), kPanelShadowOffset,
                                   covered(*panel_, panel, IlluminatedPanel::kCornerRadius));
    }
    painter.setOpacity(1);

    if (pose_.callout <= 0) return;
    const QRectF callout = calloutRect();
    const qreal radius = callout.height() / 2;
    painter.setOpacity(pose_.callout);
    SoftShadow::paint(painter, callout, radius, kCalloutShadowRadius, atOpacity(accent, kCalloutShadowOpacity));
    painter.fillPath(capsule(callout), accent);
    const QRectF content = callout.adjusted(kCalloutPaddingH, kCalloutPaddingV, -kCalloutPaddingH, -kCalloutPaddingV);
    const QPointF tip = calloutArrowTip();
    const QRectF arrow = Symbols::path("arrow.up", kCalloutSymbolPoints).boundingRect();
    Symbols::draw(painter, "arrow.up", QPointF(tip.x(), tip.y() - arrow.top()), kCalloutSymbolPoints, Qt::white,
                  KelvFont::heavy);
    // The text on the arrow's other side.
    const qreal arrowSide = kCalloutSymbolPoints / 2 + kCalloutSpacing;
    const QRectF text = restingCallout().arrowTrailing
                            ? QRectF(content.left(), content.top(), tip.x() - arrowSide - content.left(),
                                     content.height())
                            : QRectF(tip.x() + arrowSide, content.top(), content.right() - tip.x() - arrowSide,
                                     content.height());
    painter.setPen(Qt::white);
    KelvFont::drawText(painter, text, Qt::AlignLeft | Qt::AlignVCenter, calloutText(), kCalloutTextPoints,
                       QFont::Bold);
}

}  // namespace kelvane
