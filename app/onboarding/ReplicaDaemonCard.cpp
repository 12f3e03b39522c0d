/*
 * Reports the fan helper daemon's state as a card in the replica: a shield symbol, a title and
 * subtitle picked from the state's helper flags, and at the trailing end either an install pill or
 * a status mark. The card's height follows its width, measured from the wrapped texts. Each
 * relevant state or look signal runs refresh, which updates the pill and the geometry.
 * installClicked and installingChanged work as a pair, so an install this card started that ends
 * in failure moves the tour to the helperService step.
 */
#include "onboarding/ReplicaDaemonCard.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "onboarding/TourStepTexts.hpp"
#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvBusyPill.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvText.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kDaemonPadding = 9.5;
constexpr qreal kDaemonSpacing = 8;
constexpr qreal kDaemonMinSpacer = 4;
constexpr qreal kShield = 15;
constexpr qreal kDaemonCheck = 13;
constexpr qreal kDaemonTextSpacing = 1;
const TextStyle kTitleStyle{11.5, QFont::Bold};
const TextStyle kSubtitleStyle{9.8, QFont::Normal};

}  // namespace

ReplicaDaemonCard::ReplicaDaemonCard(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), install_(new KelvCapsulePill(this)) {
    // Height-for-width lets the parent layout ask heightForWidth, because the title and subtitle
    // wrap differently at each width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    install_->setObjectName(QStringLiteral("replicaInstallButton"));
    install_->setTextFont(11);
    install_->setPadding(10, 5);
    install_->setPressFeedback(true);
    connect(install_, &QAbstractButton::clicked, this, &ReplicaDaemonCard::installClicked);
    connect(&state_, &AppState::isInstallingHelperChanged, this, &ReplicaDaemonCard::installingChanged);
    connectLookChanges(state_, this, [this] { refresh(); });
    // All these signals and look changes go to refresh. isInstallingHelperChanged also reaches
    // installingChanged, which was connected first and therefore runs first.
    for (auto changed : {&AppState::helperRunningChanged, &AppState::helperSilenceChanged,
                         &AppState::smcOutOfReachChanged, &AppState::hasNoFansChanged,
                         &AppState::isInstallingHelperChanged, &AppState::failsafeTempCChanged})
        connect(&state_, changed, this, [this] { refresh(); });
    refresh();
}

void ReplicaDaemonCard::installClicked() {
    // A click during a running install is ignored, so no second request starts.
    if (state_.isInstallingHelper()) return;
    // Recording that this card started the install makes installingChanged react only to this
    // card's installs.
    installStartedHere_ = true;
    state_.installHelperDaemon();
}

void ReplicaDaemonCard::installingChanged() {
    // It acts only once the install has finished, and only for an install this card started. The
    // flag is then cleared, so later changes from elsewhere are ignored.
    if (state_.isInstallingHelper() || !installStartedHere_) return;
    installStartedHere_ = false;
    const bool failed = !state_.helperRunning() && state_.helperServiceError();
    // The step is set only when it differs, so there is no redundant step change.
    if (failed && state_.onboardingStep() != OnboardingStep::helperService)
        state_.setOnboardingStep(OnboardingStep::helperService);
}

QString ReplicaDaemonCard::titleText() const {
    const L10n l10n = state_.l10n();
    // Precedence runs from the top: running without SMC, running with no fans, running, a busy or
    // refusing silence, no fans, and finally the offer to enable.
    if (state_.helperWithoutSMC())
        return l10n.t(QStringLiteral("本地风扇服务在运行，但无法访问 SMC"), QStringLiteral("Service Running, SMC Out of Reach"));
    if (state_.helperRunning()) {
        if (state_.hasNoFans())
            return l10n.t(QStringLiteral("本地风扇服务在运行，但本机没有风扇"), QStringLiteral("Service Running, No Fans"));
        return l10n.t(QStringLiteral("本地风扇服务已运行"), QStringLiteral("Fan Control Service Active"));
    }
    switch (state_.helperSilence()) {
        case AppState::HelperSilence::busy:
            return l10n.t(QStringLiteral("本地风扇服务在运行，但未应答"), QStringLiteral("Service Running, Not Answering"));
        case AppState::HelperSilence::refused:
            return l10n.t(QStringLiteral("本地风扇服务在运行，但拒绝当前用户"),
                          QStringLiteral("Service Running, Refuses This User"));
        case AppState::HelperSilence::none: break;
    }
    if (state_.hasNoFans()) return l10n.t(QStringLiteral("本机没有可调速的风扇"), QStringLiteral("No Fans to Control"));
    return l10n.t(QStringLiteral("开启本地风扇调速服务"), QStringLiteral("Enable Fan Control Service"));
}

QString ReplicaDaemonCard::subtitleText() const {
    const L10n l10n = state_.l10n();
    if (state_.helperRunning()) {
        // The failsafe limit text appears in all three subtitles for a running helper.
        const QString limit = failsafeLimitText(state_.failsafeTempC());
        // Nothing written and nothing armed while the daemon cannot reach the SMC.
        if (state_.smcOutOfReach())
            return l10n.t(QStringLiteral("无法写入 AppleSMC · ") + limit + QStringLiteral("°C 保护未生效"),
                          QStringLiteral("No SMC writes · ") + limit + QStringLiteral("°C failsafe not armed"));
        // Nothing to write and nothing to force without fans.
        if (state_.hasNoFans())
            return l10n.t(QStringLiteral("没有风扇可调 · ") + limit + QStringLiteral("°C 保护无从生效"),
                          QStringLiteral("No fans to set · ") + limit +
                              QStringLiteral("°C failsafe has none to force"));
        return l10n.t(QStringLiteral("已授权写入 AppleSMC · ") + limit + QStringLiteral("°C 保护生效"),
                      QStringLiteral("SMC write enabled · ") + limit + QStringLiteral("°C failsafe armed"));
    }
    switch (state_.helperSilence()) {
        case AppState::HelperSilence::busy:
            return l10n.t(QStringLiteral("暂时仅监控 · Kelvane 会继续尝试"),
                          QStringLiteral("Monitor-only for now · Kelvane keeps trying"));
        case AppState::HelperSilence::refused:
            return l10n.t(QStringLiteral("只有 root 或控制台登录的用户可以使用它"),
                          QStringLiteral("Only root or the user at the console may use it"));
        case AppState::HelperSilence::none: break;
    }
    if (state_.hasNoFans())
        return l10n.t(QStringLiteral("照常监控温度 · 无需安装服务"),
                      QStringLiteral("Temperatures monitored · no service needed"));
    return l10n.t(QStringLiteral("点右侧授权一次即可接管转速"), QStringLiteral("Approve once to control fan speeds"));
}

QColor ReplicaDaemonCard::statusColor(const TourLook& look) const {
    // Running gives green, or orange when the SMC is out of reach; present but not running gives
    // orange. Otherwise an invalid colour means there is no status, and callers fall back to the
    // accent.
    if (state_.helperRunning()) return state_.smcOutOfReach() ? look.orange() : look.green();
    return state_.helperPresent() ? look.orange() : QColor();
}

QColor ReplicaDaemonCard::glowColor() const {
    const TourLook look = TourLook::of(state_, *this);
    const QColor status = statusColor(look);
    return status.isValid() ? status : look.accent();
}

void ReplicaDaemonCard::refresh() {
    const TourLook look = TourLook::of(state_, *this);
    // The pill shows only while an install is offered. setPillBusy gets the idle and busy labels
    // and whether an install is running.
    install_->setVisible(state_.offersHelperInstall());
    setPillBusy(*install_, state_.isInstallingHelper(),
                {look.l10n.t(QStringLiteral("立即安装"), QStringLiteral("Install")),
                 look.l10n.t(QStringLiteral("授权中"), QStringLiteral("Auth…"))},
                0.7);
    const KelvPillLook pill{look.palette.accentGradient(), Qt::white, {}, 0, QFont::DemiBold};
    install_->setLooks(pill, pill);
    install_->setAccent(look.accent());
    // A label change can alter the pill's width without the card being resized. Calling
    // resizeEvent directly re-places the pill, and updateGeometry re-asks the height, which
    // depends on the texts and the trailing size.
    install_->resize(install_->sizeHint());
    resizeEvent(nullptr);
    updateGeometry();
    update();
}

QSizeF ReplicaDaemonCard::trailingSize() const {
    // The trailing slot takes the pill's hint when an install is offered, or the check mark when a
    // daemon is present. Otherwise its size is empty, giving the text that width.
    if (state_.offersHelperInstall()) return install_->sizeHint();
    // The status mark of a daemon that is there; nothing where none is needed.
    return state_.helperPresent() ? QSizeF(kDaemonCheck, kDaemonCheck) : QSizeF();
}

qreal ReplicaDaemonCard::textWidth(qreal width) const {
    // At width 308 with an empty trailing slot: 308 − 19 − 15 − 0 − 24 − 4 = 246. The floor of 1
    // keeps the width positive on very narrow cards.
    return std::max<qreal>(
        1, width - 2 * kDaemonPadding - kShield - trailingSize().width() - 3 * kDaemonSpacing - kDaemonMinSpacer);
}

qreal ReplicaDaemonCard::textHeight(qreal width) const {
    const qreal w = textWidth(width);
    return KelvText::height(titleText(), w, kTitleStyle) + kDaemonTextSpacing +
           KelvText::height(subtitleText(), w, kSubtitleStyle);
}

int ReplicaDaemonCard::heightForWidth(int width) const {
    // The card is as tall as the tallest of the shield, the two-line text block and the trailing
    // item, plus 19 of padding, rounded up.
    return static_cast<int>(
        std::ceil(std::max({kShield, textHeight(width), trailingSize().height()}) + 2 * kDaemonPadding));
}

QSize ReplicaDaemonCard::sizeHint() const {
    // The hint uses a fixed width of 308 and the height that width needs.
    return {308, heightForWidth(308)};
}

void ReplicaDaemonCard::resizeEvent(QResizeEvent*) {
    const QSize hint = install_->sizeHint();
    // The pill sits right-aligned inside the padding and centred vertically, rounded to whole
    // pixels. It is placed even while hidden.
    install_->setGeometry(static_cast<int>(std::lround(width() - kDaemonPadding - hint.width())),
                          static_cast<int>(std::lround((height() - hint.height()) / 2.0)), hint.width(), hint.height());
}

void ReplicaDaemonCard::changeEvent(QEvent* event) {
    // A palette change re-reads the look, so the pill's gradient and accent follow it.
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

void ReplicaDaemonCard::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    // Only a helper that is running and reaches the SMC gets the check-shield and check-circle
    // symbols.
    const bool running = state_.helperRunning() && !state_.smcOutOfReach();
    // A daemon that is there takes its status colour; none, the accent.
    const QColor status = statusColor(look);
    const bool present = status.isValid();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, kCornerRadius),
                     present ? atOpacity(status, 0.1) : look.palette.accentSoft());
    strokeInside(painter, bounds, kCornerRadius, present ? atOpacity(status, 0.4) : look.palette.accentBorder(), 1);

    const qreal centreY = bounds.height() / 2;
    Symbols::draw(painter, running ? "checkmark.shield.fill" : "shield.lefthalf.filled",
                  QPointF(kDaemonPadding + kShield / 2, centreY), kShield, present ? status : look.accent());

    const qreal x = kDaemonPadding + kShield + kDaemonSpacing;
    const qreal w = textWidth(bounds.width());
    const QString title = titleText();
    const qreal titleHeight = KelvText::height(title, w, kTitleStyle);
    // Centring the whole text block on the card's middle keeps the title and subtitle together,
    // whatever the number of lines.
    const qreal top = centreY - textHeight(bounds.width()) / 2;
    // For a present daemon, the title colour is picked against the card's 10% status fill.
    painter.setPen(present ? look.palette.textColor(status, look.scheme, atOpacity(status, 0.1)) : look.primary());
    KelvText::draw(painter, QRectF(x, top, w, titleHeight), title, kTitleStyle);
    painter.setPen(look.secondary());
    KelvText::draw(painter, QRectF(x, top + titleHeight + kDaemonTextSpacing, w, bounds.height()), subtitleText(),
                   kSubtitleStyle);

    // The trailing mark is drawn only for a present daemon: a check when running, a warning
    // triangle otherwise.
    if (present)
        Symbols::draw(painter, running ? "checkmark.circle.fill" : "exclamationmark.triangle.fill",
                      QPointF(bounds.width() - kDaemonPadding - kDaemonCheck / 2, centreY), kDaemonCheck, status);
}

}  // namespace kelvane
