/*
 * Draws the footer row: a status dot and label on the left and a Quit button on the right, both
 * centred vertically. The dot and text are painted directly; the bare statusArea_ child over them
 * only carries the tooltip. sync() restyles the button and sets the tooltip from AppState, and
 * relayout() puts both children on whole pixels.
 */
#include "popover/PopoverFooterBar.hpp"

#include <algorithm>

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverRules.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvToolTip.hpp"

namespace kelvane {

namespace {

const TextStyle kStatus{10.5, QFont::Normal};
const TextStyle kQuit{11, QFont::Normal};
constexpr qreal kStatusDot = 6.5;
constexpr qreal kStatusSpacing = 5;
constexpr qreal kQuitPaddingH = 5;
constexpr qreal kQuitPaddingV = 3;

// Quit's box height is its text line plus the vertical padding on both sides.
qreal quitHeight() {
    return kQuit.lineHeight() + 2 * kQuitPaddingV;
}

}  // namespace

PopoverFooterBar::PopoverFooterBar(AppState& state, QWidget* parent)
    : PopoverSection(state, parent), statusArea_(new QWidget(this)), quit_(new KelvCapsulePill(this)) {
    statusArea_->setObjectName(QStringLiteral("helperStatus"));
    quit_->setObjectName(QStringLiteral("quitButton"));
    quit_->setTextFont(kQuit.points);
    quit_->setPadding(kQuitPaddingH, kQuitPaddingV);
    // The whole padded rectangle takes clicks, not only a capsule inside it.
    quit_->setCornerRadius(0);
    quit_->setPressFeedback(true);
    // The application's quit runs AppState's termination: the history is
    // written and the fans are handed back before the process ends.
    connect(quit_, &QAbstractButton::clicked, this, [] { QCoreApplication::quit(); });
    // These signals cover what sync reads: language, helper and fan state, the failsafe limit and
    // the look. sync also runs once here, so the button and tooltip are set before any signal
    // arrives.
    refreshOn({&AppState::languageChanged, &AppState::helperRunningChanged, &AppState::helperSilenceChanged,
               &AppState::hasNoFansChanged, &AppState::failsafeTempCChanged, &AppState::lookChanged});
    sync();
}

QString PopoverFooterBar::statusText() const {
    const L10n l10n = state_.l10n();
    return state_.helperRunning() ? l10n.t(QStringLiteral("服务运行中"), QStringLiteral("Helper Active"))
                                  : l10n.t(QStringLiteral("仅监控"), QStringLiteral("Monitor Only"));
}

qreal PopoverFooterBar::statusWidth() const {
    return kStatusDot + kStatusSpacing + kStatus.width(statusText());
}

// The row is as tall as its tallest item (Quit's padded box, a status line, or the dot) plus
// kPaddingV above and below; the width is ignored.
qreal PopoverFooterBar::contentHeight(qreal) const {
    return std::max({quitHeight(), kStatus.lineHeight(), kStatusDot}) + 2 * kPaddingV;
}

void PopoverFooterBar::sync() {
    const L10n l10n = state_.l10n();
    popover::setUpLink(*quit_, l10n.t(QStringLiteral("退出"), QStringLiteral("Quit")), kQuit,
                       secondaryColor(scheme()));
    // setUpLink sets the padding to zero, so Quit's padding must be set again after it.
    quit_->setPadding(kQuitPaddingH, kQuitPaddingV);
    quit_->setAccent(state_.accentColor());
    setPlainToolTip(*statusArea_,
                    popover::helperStatusToolTip(state_.helperRunning(), state_.helperPresent(), state_.hasNoFans(),
                                                state_.failsafeTempC(), l10n));
}

void PopoverFooterBar::relayout() {
    // Both children centre on half the row height. The status area spans dot, gap and text, so the
    // tooltip covers the whole status.
    const qreal centreY = height() / 2.0;
    statusArea_->setGeometry(
        popover::snapped(QRectF(kPaddingH, centreY - kStatus.lineHeight() / 2, statusWidth(), kStatus.lineHeight())));
    // Quit keeps its size hint's width and is right-aligned inside kPaddingH.
    const qreal quitWidth = quit_->sizeHint().width();
    quit_->setGeometry(
        popover::snapped(QRectF(width() - kPaddingH - quitWidth, centreY - quitHeight() / 2, quitWidth, quitHeight())));
}

void PopoverFooterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme appearance = scheme();
    const qreal centreY = height() / 2.0;
    QPainterPath dot;
    dot.addEllipse(QPointF(kPaddingH + kStatusDot / 2, centreY), kStatusDot / 2, kStatusDot / 2);
    // The dot is green while the helper runs and orange otherwise. It starts at kPaddingH, the
    // same left edge as the status area.
    painter.fillPath(dot, state_.helperRunning() ? systemGreen(appearance) : systemOrange(appearance));
    // The text starts after the dot and kStatusSpacing, the same sum statusWidth uses.
    const qreal textLeft = kPaddingH + kStatusDot + kStatusSpacing;
    popover::drawLine(painter, QRectF(textLeft, centreY - kStatus.lineHeight() / 2, kStatus.width(statusText()),
                                      kStatus.lineHeight()),
                      statusText(), kStatus, secondaryColor(appearance));
}

}  // namespace kelvane
