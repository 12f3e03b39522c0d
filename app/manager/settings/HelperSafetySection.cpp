/*
 * Builds the card for the daemon's failsafe limit, the daemon itself and the tour, and keeps it in
 * step with AppState. Controls write straight to the state, while the state's signals re-run
 * showLimit, showDaemon, retext and showAccent, which re-derive what is shown from the state each
 * time. daemonRow() decides which of the busy group, the running buttons and the install button is
 * visible, and statusText() words the status. retext ends with showDaemon, and palette changes
 * re-run showDaemon and showAccent because their colours depend on the widget's colour scheme.
 */
#include "manager/settings/HelperSafetySection.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/KelvDivider.hpp"
#include "manager/settings/SettingsErrorLine.hpp"
#include "theme/KelvLabel.hpp"
#include "manager/settings/SettingsPushButton.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvSpinner.hpp"

namespace kelvane {

namespace {

constexpr qreal kBadgePoints = 10;
constexpr qreal kValuePoints = 12;
constexpr qreal kExplanationPoints = 10.5;
constexpr qreal kBusyPoints = 11;
constexpr qreal kStatusDot = 8;
constexpr int kStatusSpacing = 6;
constexpr int kBusySpacing = 6;
constexpr int kButtonSpacing = 8;
// The slider keeps room for its focus ring around its knob.
using KelvControlLook::kFocusRingWidth;

// Sets the text only when it differs, so the repeated calls from retext and showDaemon leave an
// unchanged pill alone.
void setLabel(KelvCapsulePill& pill, const QString& text) {
    if (pill.label() != text) pill.setLabel(text);
}

}  // namespace

HelperSafetySection::HelperSafetySection(AppState& state, QWidget* parent)
    : SettingsSectionCard(state, kSpacing, parent) {
    setObjectName(QStringLiteral("helperSection"));
    title_ = new KelvLabel(kTitlePoints, QFont::DemiBold, KelvLabel::Tone::primary, this);
    hintBadge_ = new KelvCapsulePill(this);
    hintBadge_->setObjectName(QStringLiteral("hintBadge"));
    hintBadge_->setClickable(false);
    hintBadge_->setTextFont(kBadgePoints);
    hintBadge_->setPadding(8, 2.5);
    QHBoxLayout* header = makeRow(kRowSpacing);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(hintBadge_);
    addRow(header);

    limitLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::primary, this);
    limitValue_ = new KelvLabel(this);
    limitValue_->setTextFont(kValuePoints, QFont::Bold, KelvFont::Design::monospaced);
    QHBoxLayout* limitRow = makeRow(kRowSpacing);
    limitRow->addWidget(limitLabel_);
    limitRow->addStretch(1);
    limitRow->addWidget(limitValue_);
    addRow(limitRow);

    slider_ = new KelvSlider(this);
    slider_->setObjectName(QStringLiteral("failsafe"));
    slider_->setControlSize(KelvControlSize::small);
    // Whole degrees from 85 to 98; the state's stored limit may still lie outside, as showLimit
    // allows.
    slider_->setRange(kMinimumLimit, kMaximumLimit);
    slider_->setStep(1);
    // Focus by Tab only: after a drag, the wheel that scrolls the tab must
    // not move the limit.
    slider_->setFocusPolicy(Qt::TabFocus);
    addRow(slider_, kFocusRingWidth);

    explanation_ = new KelvLabel(kExplanationPoints, QFont::Normal, KelvLabel::Tone::secondary, this);
    explanation_->setMaximumLines(0);
    addRow(explanation_);

    addRow(followingDivider(state, &AppState::lookChanged, Qt::Horizontal, 0, this));

    status_ = new KelvCapsulePill(this);
    status_->setObjectName(QStringLiteral("daemonStatus"));
    status_->setClickable(false);
    status_->setTextFont(kTextPoints);
    status_->setPadding(0, 0);
    status_->setSpacing(kStatusSpacing);
    // The spinner and its text share one container, so a single setVisible shows or hides both.
    busy_ = new QWidget(this);
    QHBoxLayout* busyRow = makeRow(kBusySpacing);
    busy_->setLayout(busyRow);
    spinner_ = new KelvSpinner(busy_);
    spinner_->setDiameter(KelvSpinner::diameterFor(KelvControlSize::small));
    busyText_ = new KelvLabel(kBusyPoints, QFont::Normal, KelvLabel::Tone::secondary, busy_);
    busyRow->addWidget(spinner_);
    busyRow->addWidget(busyText_);
    reinstall_ = new SettingsPushButton(SettingsPushButton::Role::plain, this);
    reinstall_->setObjectName(QStringLiteral("reinstall"));
    uninstall_ = new SettingsPushButton(SettingsPushButton::Role::destructive, this);
    uninstall_->setObjectName(QStringLiteral("uninstall"));
    install_ = new SettingsPushButton(SettingsPushButton::Role::prominent, this);
    install_->setObjectName(QStringLiteral("install"));
    QHBoxLayout* daemonRow = makeRow(kButtonSpacing);
    daemonRow->addWidget(status_);
    daemonRow->addStretch(1);
    daemonRow->addWidget(busy_);
    daemonRow->addWidget(reinstall_);
    daemonRow->addWidget(uninstall_);
    daemonRow->addWidget(install_);
    serviceError_ = new SettingsErrorLine(state, this);
    serviceError_->setObjectName(QStringLiteral("serviceError"));
    serviceError_->text()->setObjectName(QStringLiteral("serviceErrorText"));
    serviceError_->dismissButton()->setObjectName(QStringLiteral("serviceErrorDismiss"));
    // The error's spacing goes with it: without one the row leaves no gap.
    auto* daemonColumn = new QVBoxLayout;
    daemonColumn->setContentsMargins(0, 0, 0, 0);
    // The cast truncates 7.5 to 7, so the gap above the error is 7 pixels.
    daemonColumn->setSpacing(static_cast<int>(kSpacing));
    daemonColumn->addLayout(daemonRow);
    daemonColumn->addWidget(serviceError_);
    addRow(daemonColumn);

    addRow(followingDivider(state, &AppState::lookChanged, Qt::Horizontal, 0, this));

    tourLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::secondary, this);
    replayTour_ = new SettingsPushButton(SettingsPushButton::Role::plain, this);
    replayTour_->setObjectName(QStringLiteral("replayTour"));
    QHBoxLayout* tourRow = makeRow(kRowSpacing);
    tourRow->addWidget(tourLabel_);
    tourRow->addStretch(1);
    tourRow->addWidget(replayTour_);
    addRow(tourRow);

    // Every step of a drag sets the limit at once; the state saves it and
    // sends it on, the latest send winning.
    connect(slider_, &KelvSlider::valueChanged, this, [this](double celsius) {
        // Skips the write when the slider reports the value the state already holds, such as one
        // showLimit has just set.
        if (celsius != this->state().failsafeTempC()) this->state().setFailsafeTempC(celsius);
    });
    // Install and reinstall both call installHelperDaemon; they differ only in role, label and
    // when they are shown.
    connect(install_, &QAbstractButton::clicked, this, [this] { this->state().installHelperDaemon(); });
    connect(reinstall_, &QAbstractButton::clicked, this, [this] { this->state().installHelperDaemon(); });
    connect(uninstall_, &QAbstractButton::clicked, this, [this] { this->state().uninstallHelperDaemon(); });
    connect(serviceError_, &SettingsErrorLine::dismissed, this,
            [this] { this->state().setHelperServiceError(std::nullopt); });
    connect(&state, &AppState::helperServiceErrorChanged, this,
            [this] { serviceError_->setMessage(this->state().helperServiceError()); });
    // Set once here so an error already present when the card is built is shown.
    serviceError_->setMessage(state.helperServiceError());
    connect(replayTour_, &QAbstractButton::clicked, this,
            [this] { this->state().presentOnboarding(OnboardingStep::menuBarLocator); });

    connect(&state, &AppState::languageChanged, this, &HelperSafetySection::retext);
    connect(&state, &AppState::failsafeTempCChanged, this, &HelperSafetySection::showLimit);
    // Each of these five flags re-runs showDaemon, through one slot connected in a loop over the
    // signal pointers.
    for (auto changed : {&AppState::helperRunningChanged, &AppState::helperSilenceChanged,
                         &AppState::hasNoFansChanged, &AppState::isInstallingHelperChanged,
                         &AppState::isUninstallingHelperChanged})
        connect(&state, changed, this, &HelperSafetySection::showDaemon);
    connect(&state, &AppState::lookChanged, this, &HelperSafetySection::showAccent);

    // retext ends in showDaemon, so these three calls fill every part that follows the state; the
    // error line was set above.
    retext();
    showAccent();
    showLimit();
}

QString HelperSafetySection::limitText(double celsius) {
    // For 92.7 this gives "92 °C"; when truncatedInt gives no value, NumberFormat::kNoValue stands
    // in before the unit.
    const std::optional<int> whole = NumberFormat::truncatedInt(celsius);
    return (whole ? QString::number(*whole) : NumberFormat::kNoValue) + QStringLiteral(" °C");
}

HelperSafetySection::DaemonRow HelperSafetySection::daemonRow() const {
    // An operation in progress wins over presence: while installing or removing, the row is busy
    // even if a daemon is present.
    if (state().isInstallingHelper() || state().isUninstallingHelper()) return DaemonRow::busy;
    // A daemon that runs but does not answer us is there: no install step.
    return state().helperPresent() ? DaemonRow::running : DaemonRow::notInstalled;
}

void HelperSafetySection::retext() {
    // Read once for all texts; a language change re-runs this whole method.
    const L10n l10n = state().l10n();
    title_->setText(l10n.t(QStringLiteral("硬件安全与后台服务"), QStringLiteral("Hardware Safety & Helper Daemon")));
    setLabel(*hintBadge_, l10n.t(QStringLiteral("请先开启下方风扇服务"), QStringLiteral("Enable service below first")));
    limitLabel_->setText(l10n.t(QStringLiteral("高温熔断保护阈值"), QStringLiteral("Thermal Failsafe Threshold")));
    explanation_->setText(l10n.t(
        QStringLiteral("当芯片峰值温度达到此阈值时，后台服务会自动接管并将风扇拉满降温；App 异常退出 20 "
                       "秒后也会自动交还系统控制。"),
        QStringLiteral("If core peak reaches this temperature, the helper forces max cooling. Also restores macOS "
                       "Auto within 20s if the UI quits.")));
    setLabel(*reinstall_, l10n.t(QStringLiteral("重装服务"), QStringLiteral("Reinstall")));
    setLabel(*uninstall_, l10n.t(QStringLiteral("卸载服务"), QStringLiteral("Uninstall")));
    setLabel(*install_, l10n.t(QStringLiteral("一键安装服务"), QStringLiteral("Install Helper")));
    tourLabel_->setText(l10n.t(QStringLiteral("设置向导与快速配置"), QStringLiteral("Setup Wizard & Quick Tour")));
    setLabel(*replayTour_, l10n.t(QStringLiteral("重新打开新手引导"), QStringLiteral("Replay Setup Wizard")));
    showDaemon();
}

void HelperSafetySection::showAccent() {
    // The badge's fill and text colours come from the palette and the widget's colour scheme; the
    // same look is passed for both arguments, and setLooks is skipped when nothing changed.
    const ResolvedPalette palette = state().palette();
    const KelvPillLook badge{{{palette.accentSoft()}},
                             palette.accentTextOnSoft(colorSchemeOf(*this)), {}, 0,
                             QFont::DemiBold};
    if (hintBadge_->currentLook() != badge) hintBadge_->setLooks(badge, badge);
    limitValue_->setInk(palette.accent, palette.surface);
    slider_->setAccent(palette.accent);
    // All four buttons take the accent, the destructive one included.
    for (SettingsPushButton* button : {install_, reinstall_, uninstall_, replayTour_})
        button->setAccentColor(palette.accent);
}

void HelperSafetySection::showLimit() {
    const double celsius = state().failsafeTempC();
    // The label shows the stored value even outside the slider's range: a stored 100 reads "100
    // °C".
    limitValue_->setText(limitText(celsius));
    // A stored limit outside the range stays as it is; the knob stands at the nearer end.
    if (slider_->value() != celsius) slider_->setValue(celsius);
}

QString HelperSafetySection::statusText(const L10n& l10n) const {
    // A running daemon answers first; only when it is not running does the silence reason choose
    // between busy, refused and not installed.
    if (state().helperRunning())
        return l10n.t(QStringLiteral("本地风扇服务已运行"), QStringLiteral("Helper Daemon Running"));
    switch (state().helperSilence()) {
        case AppState::HelperSilence::busy:
            return l10n.t(QStringLiteral("本地风扇服务在运行，但未应答"),
                          QStringLiteral("Helper Daemon Running, Not Answering"));
        case AppState::HelperSilence::refused:
            return l10n.t(QStringLiteral("本地风扇服务在运行，但拒绝当前用户"),
                          QStringLiteral("Helper Daemon Running, Refuses This User"));
        // none falls through to the not-installed text after the switch.
        case AppState::HelperSilence::none: break;
    }
    return l10n.t(QStringLiteral("本地风扇服务未安装"), QStringLiteral("Helper Daemon Not Installed"));
}

void HelperSafetySection::showDaemon() {
    const L10n l10n = state().l10n();
    const bool running = state().helperRunning();
    const ColorScheme scheme = colorSchemeOf(*this);
    // The left part follows the daemon alone, also while an operation runs.
    status_->setDot(kStatusDot, running ? systemGreen(scheme) : systemOrange(scheme));
    setLabel(*status_, statusText(l10n));
    // The status pill has no fill and primary text for the scheme; setLooks runs only when that
    // look differs.
    const KelvPillLook statusLook{{}, primaryColor(scheme), {}, 0, QFont::Normal};
    if (status_->currentLook() != statusLook) status_->setLooks(statusLook, statusLook);
    // Asks for the daemon only where it would have fans to set.
    hintBadge_->setVisible(state().offersHelperInstall());

    const DaemonRow row = daemonRow();
    // Set on every call, busy or not: installing gives "Installing…", anything else "Removing…",
    // which shows only while the busy group is visible.
    busyText_->setText(state().isInstallingHelper() ? l10n.t(QStringLiteral("正在安装…"), QStringLiteral("Installing…"))
                                                    : l10n.t(QStringLiteral("正在卸载…"), QStringLiteral("Removing…")));
    // row has exactly one value, so exactly one of the busy group, the reinstall and uninstall
    // pair and the install button is shown.
    busy_->setVisible(row == DaemonRow::busy);
    reinstall_->setVisible(row == DaemonRow::running);
    uninstall_->setVisible(row == DaemonRow::running);
    install_->setVisible(row == DaemonRow::notInstalled);
}

void HelperSafetySection::changeEvent(QEvent* event) {
    SettingsSectionCard::changeEvent(event);
    // The status and text colours follow the appearance.
    if (event->type() == QEvent::PaletteChange) {
        showDaemon();
        showAccent();
    }
}

}  // namespace kelvane
