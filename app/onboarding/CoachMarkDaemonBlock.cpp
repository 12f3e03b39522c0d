/*
 * Builds and draws the daemon step's block from AppState each time it is asked. When an
 * installation is offered, it lays out the install pill with the last error below it. Otherwise it
 * paints a tinted rounded box with a symbol and the sentence chosen by statusText(). refresh()
 * reads the state into the pill and error label again, repositions them, and asks for new geometry
 * and a repaint. It runs from the constructor, on look and palette changes, and on six
 * helper-related state signals. heightForWidth() measures the same text and text width that
 * paintEvent() uses, so the box fits its wrapped sentence.
 */
#include "onboarding/CoachMarkDaemonBlock.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/KelvBusyPill.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr int kBlockSpacing = 6;
constexpr qreal kBoxPadding = 8.5;
constexpr qreal kBoxCornerRadius = 8.5;
constexpr qreal kBlockCheck = 13;
const TextStyle kStatusStyle{11.5, QFont::DemiBold};
const TextStyle kErrorStyle{10.5, QFont::Normal};

}  // namespace

CoachMarkDaemonBlock::CoachMarkDaemonBlock(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), install_(new KelvCapsulePill(this)), error_(new KelvLabel(this)) {
    // A fixed vertical policy with height-for-width makes the layout ask heightForWidth(), because
    // both the status text and the error line wrap and grow with the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    install_->setObjectName(QStringLiteral("bubbleInstallButton"));
    install_->setTextFont(12);
    install_->setSymbolFont(13, QFont::Normal);
    install_->setSpacing(6);
    install_->setCornerRadius(8.5);
    install_->setPadding(10, 8.5);
    install_->setPressFeedback(true);
    error_->setObjectName(QStringLiteral("bubbleErrorLine"));
    error_->setTextStyle(kErrorStyle);
    error_->setMaximumLines(0);
    connect(install_, &QAbstractButton::clicked, &state_, &AppState::installHelperDaemon);
    connectLookChanges(state_, this, [this] { refresh(); });
    // Each of these changes can switch between the pill and the box, or change which sentence or
    // error shows, so each one triggers a full refresh.
    for (auto changed : {&AppState::helperRunningChanged, &AppState::helperSilenceChanged,
                         &AppState::smcOutOfReachChanged, &AppState::hasNoFansChanged,
                         &AppState::isInstallingHelperChanged, &AppState::lastErrorChanged})
        connect(&state_, changed, this, [this] { refresh(); });
    refresh();
}

QString CoachMarkDaemonBlock::statusText() const {
    const L10n l10n = state_.l10n();
    const AppState::HelperSilence silence = state_.helperSilence();
    // This case is checked first so an unreachable SMC wins over the ready messages below.
    if (state_.helperWithoutSMC())
        return l10n.t(QStringLiteral("本地风扇服务在运行，但无法访问 AppleSMC：恢复之前不会调速，Kelvane 会继续尝试。"),
                      QStringLiteral("Fan service is running, but AppleSMC is out of reach: nothing is set until it "
                                     "is back. Kelvane keeps trying."));
    // A running helper, or one whose silence is none, counts as ready. Only in that case does a
    // Mac without fans get its own sentence.
    if (state_.helperRunning() || silence == AppState::HelperSilence::none) {
        if (state_.hasNoFans())
            return l10n.t(QStringLiteral("这台 Mac 没有风扇，本地风扇服务无需调速。可继续下一步。"),
                          QStringLiteral("This Mac has no fans, so the fan service has nothing to set. Ready for "
                                         "next step."));
        return l10n.t(QStringLiteral("本地风扇服务已安装就绪！可继续下一步。"),
                      QStringLiteral("Fan service is active! Ready for next step."));
    }
    // Of the remaining silences, busy gets the not-answering sentence. Any other value falls
    // through to the refused-user sentence.
    if (silence == AppState::HelperSilence::busy)
        return l10n.t(QStringLiteral("本地风扇服务在运行，但未应答：暂时仅监控，Kelvane 会继续尝试。"),
                      QStringLiteral("Fan service is running but not answering: monitor-only for now. Kelvane "
                                     "keeps trying."));
    return l10n.t(QStringLiteral("本地风扇服务在运行，但拒绝当前用户：只有 root 或当前在控制台登录的用户可以使用它。"),
                  QStringLiteral("Fan service is running but refuses this user: only root or the user at the "
                                 "console may use it."));
}

bool CoachMarkDaemonBlock::showsError() const {
    // The box of a silent daemon says why itself: the message that says it
    // in the panel stays there. The error line belongs to the install button.
    const OptionalText& error = state_.lastError();
    // An error that is present but empty counts as no error.
    return state_.offersHelperInstall() && error && !error->isEmpty();
}

void CoachMarkDaemonBlock::refresh() {
    const TourLook look = TourLook::of(state_, *this);
    install_->setVisible(state_.offersHelperInstall());
    install_->setSymbol(QStringLiteral("shield.lefthalf.filled"));
    setPillBusy(*install_, state_.isInstallingHelper(),
                {look.l10n.t(QStringLiteral("立即安装风扇调速服务"), QStringLiteral("Install Fan Control Service")),
                 look.l10n.t(QStringLiteral("等待系统授权中…"), QStringLiteral("Waiting for Approval…"))},
                0.8);
    const KelvPillLook pill{look.palette.accentGradient(), Qt::white, {}, 0, QFont::DemiBold};
    install_->setLooks(pill, pill);
    install_->setAccent(look.accent());
    error_->setVisible(showsError());
    // showsError() is evaluated again here so the optional error is dereferenced only when it
    // holds a non-empty text.
    error_->setText(showsError() ? *state_.lastError() : QString());
    error_->setColor(look.palette.textColor(systemOrange(look.scheme), look.scheme));
    // resizeEvent() ignores its argument, so calling it directly gives the pill and error line
    // their new heights at the current width before any layout pass.
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

qreal CoachMarkDaemonBlock::statusTextWidth(qreal width) const {
    // With width 268, the text gets 268 − 17 − 13 − 6 = 232. The floor of 1 keeps a zero or tiny
    // width from producing a non-positive text width.
    return std::max<qreal>(1, width - 2 * kBoxPadding - kBlockCheck - kBlockSpacing);
}

int CoachMarkDaemonBlock::heightForWidth(int width) const {
    // In the box case the height is the taller of the symbol and the wrapped text, plus padding,
    // rounded up. For example, 30 of text gives 30 + 17 = 47.
    if (!state_.offersHelperInstall())
        return static_cast<int>(
            std::ceil(std::max(kBlockCheck, KelvText::height(statusText(), statusTextWidth(width), kStatusStyle)) +
                      2 * kBoxPadding));
    // In the pill case the height is the pill's own height. The spacing and error line are added
    // only while an error shows.
    int height = install_->sizeHint().height();
    if (showsError()) height += kBlockSpacing + error_->heightForWidth(width);
    return height;
}

QSize CoachMarkDaemonBlock::sizeHint() const {
    return {268, heightForWidth(268)};
}

void CoachMarkDaemonBlock::resizeEvent(QResizeEvent*) {
    const int buttonHeight = install_->sizeHint().height();
    // In the box case refresh() hides both children, so these geometries only matter while an
    // installation is offered.
    install_->setGeometry(0, 0, width(), buttonHeight);
    error_->setGeometry(0, buttonHeight + kBlockSpacing, width(), error_->heightForWidth(width()));
}

void CoachMarkDaemonBlock::changeEvent(QEvent* event) {
    // A palette change can alter the colours refresh() derives for the pill and error line, so
    // they are rebuilt before the base handling.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

void CoachMarkDaemonBlock::paintEvent(QPaintEvent*) {
    // While the install pill shows, the children draw everything and the block paints nothing
    // itself.
    if (state_.offersHelperInstall()) return;
    const TourLook look = TourLook::of(state_, *this);
    // Done: a daemon that can act, or none needed on a Mac without fans.
    const bool ready = state_.helperRunning() ? !state_.smcOutOfReach() : !state_.helperPresent();
    const QColor tint = ready ? look.green() : look.orange();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, kBoxCornerRadius), atOpacity(tint, 0.12));
    // The symbol and the text block are both centred on the box's vertical middle, so a short
    // sentence sits level with the symbol.
    const qreal centreY = bounds.height() / 2;
    Symbols::draw(painter, ready ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                  QPointF(kBoxPadding + kBlockCheck / 2, centreY), kBlockCheck, tint);
    const qreal textWidth = statusTextWidth(bounds.width());
    const QString text = statusText();
    const qreal textHeight = KelvText::height(text, textWidth, kStatusStyle);
    // The text colour is derived from the tint against the same 12% tint fill, so it stays
    // readable on the box.
    painter.setPen(look.palette.textColor(tint, look.scheme, atOpacity(tint, 0.12)));
    KelvText::draw(painter,
                   QRectF(kBoxPadding + kBlockCheck + kBlockSpacing, centreY - textHeight / 2, textWidth, textHeight),
                   text, kStatusStyle);
}

}  // namespace kelvane
