/*
 * Builds the version card. The top row has the title, version pill and release date above the
 * privacy line, and at its right either the busy row or the check button. The result row sits
 * below. The button asks AppState to check, and the state's busy signal swaps the busy row and the
 * button. Language changes rewrite every text through retext, and look or palette changes recolour
 * the pill and button through showAccent. The constructor runs retext, showAccent and showChecking
 * once, so the card matches the state from the start.
 */
#include "manager/settings/VersionUpdateSection.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "theme/KelvLabel.hpp"
#include "manager/settings/SettingsPushButton.hpp"
#include "manager/settings/UpdateResultRow.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSpinner.hpp"

namespace kelvane {

namespace {

constexpr qreal kVersionPoints = 10;
constexpr qreal kReleasePoints = 10.5;
constexpr qreal kPrivacyPoints = 10.2;
constexpr qreal kCheckingPoints = 11;
constexpr qreal kCheckPoints = 11;
constexpr int kTitleSpacing = 6;
constexpr int kTextSpacing = 3;  // 2.5 on whole points
constexpr int kCheckingSpacing = 5;

}  // namespace

VersionUpdateSection::VersionUpdateSection(AppState& state, QWidget* parent)
    : SettingsSectionCard(state, kSpacing, parent) {
    setObjectName(QStringLiteral("versionSection"));
    title_ = new KelvLabel(kTitlePoints, QFont::DemiBold, KelvLabel::Tone::primary, this);
    version_ = new KelvCapsulePill(this);
    version_->setObjectName(QStringLiteral("version"));
    // The version pill only shows the version; it takes no clicks.
    version_->setClickable(false);
    version_->setTextFont(kVersionPoints, KelvFont::Design::monospaced);
    version_->setPadding(6, 1.5);
    release_ = new KelvLabel(this);
    release_->setTextFont(kReleasePoints, QFont::Normal, KelvFont::Design::monospaced);
    release_->setTone(KelvLabel::Tone::secondary);
    QHBoxLayout* titleRow = makeRow(kTitleSpacing);
    titleRow->addWidget(title_);
    titleRow->addWidget(version_);
    titleRow->addWidget(release_);
    // The stretch keeps the title, pill and date packed at the left.
    titleRow->addStretch(1);
    privacy_ = new KelvLabel(kPrivacyPoints, QFont::Normal, KelvLabel::Tone::secondary, this);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(kTextSpacing);
    texts->addLayout(titleRow);
    texts->addWidget(privacy_);

    // The spinner and its text share one container, so showChecking hides or shows them together.
    checking_ = new QWidget(this);
    checking_->setObjectName(QStringLiteral("checking"));
    QHBoxLayout* checkingRow = makeRow(kCheckingSpacing);
    checking_->setLayout(checkingRow);
    spinner_ = new KelvSpinner(checking_);
    spinner_->setDiameter(KelvSpinner::diameterFor(KelvControlSize::small));
    checkingText_ = new KelvLabel(kCheckingPoints, QFont::Normal, KelvLabel::Tone::secondary, checking_);
    checkingRow->addWidget(spinner_);
    checkingRow->addWidget(checkingText_);
    check_ = new SettingsPushButton(SettingsPushButton::Role::plain, this);
    check_->setObjectName(QStringLiteral("checkForUpdates"));
    check_->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    check_->setSymbolFont(kCheckPoints, QFont::Medium);
    check_->setTextWeight(QFont::Medium);

    QHBoxLayout* top = makeRow(kRowSpacing);
    // With stretch 1 the texts take the spare width and push the busy row and button to the right
    // edge.
    top->addLayout(texts, 1);
    top->addWidget(checking_);
    top->addWidget(check_);

    result_ = new UpdateResultRow(state, this);
    // The result row's spacing goes with it: a hidden row leaves no gap.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    // The spacing lives in this column rather than in the card's rows, so hiding the result row
    // also removes the gap.
    column->setSpacing(static_cast<int>(kSpacing));
    column->addLayout(top);
    column->addWidget(result_);
    addRow(column);

    // Uses the card's state accessor; the constructor's parameter is not captured.
    connect(check_, &QAbstractButton::clicked, this, [this] { this->state().checkForUpdates(); });
    connect(&state, &AppState::languageChanged, this, &VersionUpdateSection::retext);
    connect(&state, &AppState::isCheckingUpdatesChanged, this, &VersionUpdateSection::showChecking);
    connect(&state, &AppState::lookChanged, this, &VersionUpdateSection::showAccent);

    // The version does not depend on the language, so it is set once here and not in retext.
    version_->setLabel(QStringLiteral("v") + state.currentAppVersion());
    retext();
    showAccent();
    showChecking();
}

void VersionUpdateSection::retext() {
    const L10n l10n = state().l10n();
    title_->setText(l10n.t(QStringLiteral("软件版本与更新"), QStringLiteral("Version & Updates")));
    // Only the prefix is translated; the date is appended as the state gives it.
    release_->setText(l10n.t(QStringLiteral("更新日期 "), QStringLiteral("Released ")) + AppState::currentReleaseDate());
    privacy_->setText(l10n.t(QStringLiteral("仅在你手动点击「检查更新」时访问官网清单，平时 0 后台联网"),
                             QStringLiteral("Checks official manifest only when clicked · zero background traffic")));
    checkingText_->setText(l10n.t(QStringLiteral("检查中…"), QStringLiteral("Checking…")));
    check_->setLabel(l10n.t(QStringLiteral("检查更新"), QStringLiteral("Check for Updates")));
}

void VersionUpdateSection::showAccent() {
    const ResolvedPalette palette = state().palette();
    const KelvPillLook capsule{{{palette.accentSoft()}},
                               palette.accentTextOnSoft(colorSchemeOf(*this)), {}, 0,
                               QFont::Bold};
    // The same look is passed for both of the pill's looks, so the pill looks the same either way.
    version_->setLooks(capsule, capsule);
    // The check button follows the accent as well.
    check_->setAccentColor(palette.accent);
}

void VersionUpdateSection::showChecking() {
    const bool checking = state().isCheckingUpdates();
    // Exactly one of the busy row and the button is visible at any time.
    checking_->setVisible(checking);
    check_->setVisible(!checking);
}

void VersionUpdateSection::changeEvent(QEvent* event) {
    SettingsSectionCard::changeEvent(event);
    // The accent text's shade follows the appearance.
    if (event->type() == QEvent::PaletteChange) showAccent();
}

}  // namespace kelvane
