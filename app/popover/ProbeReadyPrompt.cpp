/*
 * A one-row prompt announcing recorded probe history, with a dot, a message and three pills (Show,
 * Chart, dismiss) laid out from the right edge. Pills emit this widget's signals on click. `sync`
 * sets labels and looks from the state's language, accent and palette, and it runs on language,
 * look and history-revision changes through `refreshOn`. `paintEvent` draws the background, the
 * dot and the message. The message's width comes from where `relayout` put the Show pill, so
 * placement must happen before painting.
 */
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

const TextStyle kPromptMessage{10, QFont::Medium};
const TextStyle kButton{9.5, QFont::DemiBold};
constexpr qreal kPromptDot = 6;
constexpr qreal kPromptSpacing = 6;
constexpr qreal kPromptMinimumGap = 4;
constexpr qreal kPromptPaddingH = 9;
constexpr qreal kPromptPaddingV = 6;
constexpr qreal kShowPaddingH = 7;
constexpr qreal kShowPaddingV = 2.5;
constexpr qreal kPromptDismissPoints = 8.5;
constexpr qreal kPromptDismissPadding = 2;
constexpr qreal kPromptCornerRadius = 8.5;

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
    dismiss_->setSymbolFont(kPromptDismissPoints, QFont::Bold);
    dismiss_->setPadding(kPromptDismissPadding, kPromptDismissPadding);
    // Each pill's click is forwarded as this widget's own signal.
    connect(show_, &QAbstractButton::clicked, this, &ProbeReadyPrompt::showClicked);
    connect(chart_, &QAbstractButton::clicked, this, &ProbeReadyPrompt::chartClicked);
    connect(dismiss_, &QAbstractButton::clicked, this, &ProbeReadyPrompt::dismissClicked);
    refreshOn({&AppState::languageChanged, &AppState::lookChanged, &AppState::historyRevisionChanged});
    // Called once here so the pills have labels and looks before the first layout measures them.
    sync();
}

QString ProbeReadyPrompt::message() const {
    return popover::probeReadyMessage(state_.recordedThermalMinutes(), state_.l10n());
}

qreal ProbeReadyPrompt::rowHeight() const {
    // The row is as tall as its tallest item: the dot, the message line, the Show pill with
    // padding, or the dismiss pill with padding.
    return std::max({kPromptDot, kPromptMessage.lineHeight(), kButton.lineHeight() + 2 * kShowPaddingV,
                     kPromptDismissPoints + 2 * kPromptDismissPadding});
}

// The height does not depend on width; narrowing only shrinks the message.
qreal ProbeReadyPrompt::contentHeight(qreal) const {
    return rowHeight() + 2 * kPromptPaddingV;
}

void ProbeReadyPrompt::sync() {
    const L10n l10n = state_.l10n();
    const QColor accent = state_.accentColor();
    show_->setLabel(l10n.t(QStringLiteral("开启探针"), QStringLiteral("Show")));
    // Show is a filled accent pill with white text, with the same look for both states.
    const KelvPillLook showLook{{{accent}}, Qt::white, {}, 0, kButton.weight};
    show_->setLooks(showLook, showLook);
    const ResolvedPalette palette = state_.palette();
    popover::setUpLink(*chart_, l10n.t(QStringLiteral("详图"), QStringLiteral("Chart")), kButton,
                       palette.textColor(accent, scheme(), atOpacity(palette.accentSoft(), 0.75)));
    const KelvPillLook dismissLook{{}, secondaryColor(scheme()), {}, 0, QFont::Bold};
    dismiss_->setLooks(dismissLook, dismissLook);
    for (KelvCapsulePill* button : {show_, chart_, dismiss_}) button->setAccent(accent);
}

void ProbeReadyPrompt::relayout() {
    const qreal centreY = height() / 2.0;
    qreal right = width() - kPromptPaddingH;
    // Pills are placed right to left at their hinted widths: dismiss outermost, then Chart, then
    // Show.
    for (KelvCapsulePill* button : {dismiss_, chart_, show_}) {
        const QSizeF hint = button->sizeHint();
        // Chart is a link, so it takes only the text line height rather than its hinted height.
        const qreal h = button == chart_ ? kButton.lineHeight() : hint.height();
        button->setGeometry(popover::snapped(QRectF(right - hint.width(), centreY - h / 2, hint.width(), h)));
        right -= hint.width() + kPromptSpacing;
    }
}

void ProbeReadyPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ResolvedPalette palette = state_.palette();
    paintCachedRoundedRect(painter, bounds, kPromptCornerRadius, atOpacity(palette.accentSoft(), 0.75),
                           palette.accentBorder(), 0.8, {.subPixel = true});

    const qreal centreY = bounds.height() / 2;
    QPainterPath dot;
    dot.addEllipse(QPointF(kPromptPaddingH + kPromptDot / 2, centreY), kPromptDot / 2, kPromptDot / 2);
    painter.fillPath(dot, palette.accent);
    const qreal left = kPromptPaddingH + kPromptDot + kPromptSpacing;
    // The message fills from after the dot up to the Show pill's left edge, keeping spacing, a
    // minimum gap and spacing again, and is clamped at 0.
    const qreal available =
        std::max<qreal>(show_->geometry().left() - kPromptSpacing - kPromptMinimumGap - kPromptSpacing - left, 0);
    // A message that does not fit is fitted to the width by `fitLine` rather than wrapped.
    const popover::FittedLine text = popover::fitLine(message(), kPromptMessage, available);
    popover::drawLine(painter,
                      QRectF(left, centreY - kPromptMessage.lineHeight() / 2, available, kPromptMessage.lineHeight()),
                      text.text, text.style, primaryColor(scheme()));
}

}  // namespace kelvane
