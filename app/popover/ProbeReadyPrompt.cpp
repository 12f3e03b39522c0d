#include "popover/ProbeReadyPrompt.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverRules.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

namespace {


const TextStyle kMessage{10, QFont::Medium};
const TextStyle kButton{9.5, QFont::DemiBold};
constexpr qreal kDot = 6;
constexpr qreal kSpacing = 6;
constexpr qreal kMinimumGap = 4;
constexpr qreal kPaddingH = 9;
constexpr qreal kPaddingV = 6;
constexpr qreal kShowPaddingH = 7;
constexpr qreal kShowPaddingV = 2.5;
constexpr qreal kDismissPoints = 8.5;
constexpr qreal kDismissPadding = 2;
constexpr qreal kCornerRadius = 8.5;

}  // namespace

ProbeReadyPrompt::ProbeReadyPrompt(AppState& state, QWidget* parent)
    : PopoverSection(state, parent),
      show_(new KelvCapsulePill(this)),
      chart_(new KelvCapsulePill(this)),
      dismiss_(new KelvCapsulePill(this)) {
    show_->setObjectName(QStringLiteral("probeShow"));
    chart_->setObjectName(QStringLiteral("probeChart"));
    dismiss_->setObjectName(QStringLiteral("probeDismiss"));
    show_->setTextFont(kButton.points);
    show_->setPadding(kShowPaddingH, kShowPaddingV);
    show_->setPressFeedback(true);
    dismiss_->setSymbol(QStringLiteral("xmark"));
    dismiss_->setSymbolFont(kDismissPoints, QFont::Bold);
    dismiss_->setPadding(kDismissPadding, kDismissPadding);
    connect(show_, &QAbstractButton::clicked, this, &ProbeReadyPrompt::showClicked);
    connect(chart_, &QAbstractButton::clicked, this, &ProbeReadyPrompt::chartClicked);
    connect(dismiss_, &QAbstractButton::clicked, this, &ProbeReadyPrompt::dismissClicked);
    refreshOn({&AppState::languageChanged, &AppState::lookChanged, &AppState::historyRevisionChanged});
    sync();
}

QString ProbeReadyPrompt::message() const {
    return popover::probeReadyMessage(state_.recordedThermalMinutes(), state_.l10n());
}

qreal ProbeReadyPrompt::rowHeight() const {
    return std::max({kDot, kMessage.lineHeight(), kButton.lineHeight() + 2 * kShowPaddingV,
                     kDismissPoints + 2 * kDismissPadding});
}

qreal ProbeReadyPrompt::contentHeight(qreal) const {
    return rowHeight() + 2 * kPaddingV;
}

void ProbeReadyPrompt::sync() {
    const L10n l10n = state_.l10n();
    const QColor accent = state_.accentColor();
    show_->setLabel(l10n.t(QStringLiteral("开启探针"), QStringLiteral("Show")));
    const KelvPillLook showLook{{{accent}}, Qt::white, {}, 0, kButton.weight};
    show_->setLooks(showLook, showLook);
    popover::setUpLink(*chart_, l10n.t(QStringLiteral("详图"), QStringLiteral("Chart")), kButton, accent);
    const KelvPillLook dismissLook{{}, secondaryColor(scheme()), {}, 0, QFont::Bold};
    dismiss_->setLooks(dismissLook, dismissLook);
    for (KelvCapsulePill* button : {show_, chart_, dismiss_}) button->setAccent(accent);
}

void ProbeReadyPrompt::relayout() {
    const qreal centreY = height() / 2.0;
    qreal right = width() - kPaddingH;
    for (KelvCapsulePill* button : {dismiss_, chart_, show_}) {
        const QSizeF hint = button->sizeHint();
        const qreal h = button == chart_ ? kButton.lineHeight() : hint.height();
        button->setGeometry(popover::snapped(QRectF(right - hint.width(), centreY - h / 2, hint.width(), h)));
        right -= hint.width() + kSpacing;
    }
}

void ProbeReadyPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ResolvedPalette palette = state_.palette();
    paintCachedRoundedRect(painter, bounds, kCornerRadius, atOpacity(palette.accentSoft(), 0.75),
                           palette.accentBorder(), 0.8, {.subPixel = true});

    const qreal centreY = bounds.height() / 2;
    QPainterPath dot;
    dot.addEllipse(QPointF(kPaddingH + kDot / 2, centreY), kDot / 2, kDot / 2);
    painter.fillPath(dot, palette.accent);
    const qreal left = kPaddingH + kDot + kSpacing;
    const qreal available = std::max<qreal>(show_->geometry().left() - kSpacing - kMinimumGap - kSpacing - left, 0);
    const popover::FittedLine text = popover::fitLine(message(), kMessage, available);
    popover::drawLine(painter, QRectF(left, centreY - kMessage.lineHeight() / 2, available, kMessage.lineHeight()),
                      text.text, text.style, primaryColor(scheme()));
}

}  // namespace kelvane
