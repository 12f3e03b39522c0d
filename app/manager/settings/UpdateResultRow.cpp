/*
 * Shows the result of the last update check held in AppState as one of three stacked children, or
 * hides the whole row when there is no result. The three children are an up-to-date line, a box
 * with headline, notes and download button, and a red failure line. showResult rewrites the texts
 * and visibility when the result or the language changes. showAccent recolours the headline and
 * button on look changes, and showCheckMark gives the check mark its green again on palette
 * changes. This widget paints the box's soft backdrop itself, behind the box, and the download
 * button reads the result again at click time.
 */
#include "manager/settings/UpdateResultRow.hpp"

#include <variant>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/KelvLabel.hpp"
#include "manager/settings/SettingsPushButton.hpp"
#include "manager/settings/WebAddress.hpp"
#include "state/AppState.hpp"
#include "state/StateMessages.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

constexpr qreal kUpToDatePoints = 11;
constexpr qreal kHeadlinePoints = 11.5;
constexpr qreal kNotesPoints = 10.5;
constexpr qreal kFailurePoints = 10.5;
constexpr int kBoxSpacing = 8;
constexpr int kBoxTextSpacing = 2;
// Truncated to int for the layout margins; 8 stays 8.
constexpr int kPadding = static_cast<int>(UpdateResultRow::kBoxPadding);

// Turns the result's UTF-8 strings into Qt text.
QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

UpdateResultRow::UpdateResultRow(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    upToDate_ = new KelvLabel(kUpToDatePoints, QFont::Normal, KelvLabel::Tone::secondary, this);
    stack->addWidget(upToDate_);

    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("updateBox"));
    auto* boxRow = new QHBoxLayout(box_);
    boxRow->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    boxRow->setSpacing(kBoxSpacing);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(kBoxTextSpacing);
    headline_ = new KelvLabel(kHeadlinePoints, QFont::DemiBold, KelvLabel::Tone::primary, box_);
    notes_ = new KelvLabel(kNotesPoints, QFont::Normal, KelvLabel::Tone::secondary, box_);
    notes_->setMaximumLines(kNotesLines);
    texts->addWidget(headline_);
    texts->addWidget(notes_);
    download_ = new SettingsPushButton(SettingsPushButton::Role::prominent, box_);
    download_->setObjectName(QStringLiteral("download"));
    boxRow->addLayout(texts, 1);
    boxRow->addWidget(download_, 0, Qt::AlignVCenter);
    stack->addWidget(box_);

    failure_ = new KelvLabel(kFailurePoints, QFont::Normal, KelvLabel::Tone::red, this);
    failure_->setMaximumLines(0);
    stack->addWidget(failure_);

    connect(download_, &QAbstractButton::clicked, this, &UpdateResultRow::downloadClicked);
    connect(&state_, &AppState::updateCheckResultChanged, this, &UpdateResultRow::showResult);
    connect(&state_, &AppState::languageChanged, this, &UpdateResultRow::showResult);
    connect(&state_, &AppState::lookChanged, this, &UpdateResultRow::showAccent);
    // Each part of the look is set once at start; showResult comes last, so it decides what is
    // visible.
    showCheckMark();
    showAccent();
    showResult();
}

void UpdateResultRow::showResult() {
    const L10n l10n = state_.l10n();
    const OptionalUpdateCheckResult& result = state_.updateCheckResult();
    // Reset first, so that no result leaves every part hidden.
    shown_ = Shown::none;
    if (result) {
        // Exactly one branch sets shown_; any case other than the two named ones is taken as a
        // failure.
        std::visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, UpdateCheckResult::UpToDate>) {
                    shown_ = Shown::upToDate;
                    const QString version = text(value.currentVersion), date = text(value.latestDate);
                    upToDate_->setText(
                        l10n.t(QStringLiteral("当前已是最新版本 v") + version + QStringLiteral("（发布于 ") + date +
                                   QStringLiteral("）"),
                               QStringLiteral("You're up to date on v") + version + QStringLiteral(" (") + date +
                                   QStringLiteral(")")));
                } else if constexpr (std::is_same_v<Case, UpdateCheckResult::UpdateAvailable>) {
                    shown_ = Shown::updateAvailable;
                    const QString version = text(value.latestVersion), date = text(value.releaseDate);
                    headline_->setText(l10n.t(QStringLiteral("发现新版本 v") + version + QStringLiteral("（") + date +
                                                  QStringLiteral("）"),
                                              QStringLiteral("New version v") + version + QStringLiteral(" available (") +
                                                  date + QStringLiteral(")")));
                    // Only the current language's notes; none in the other's place.
                    const QString notes =
                        text(state_.language() == AppLanguage::en ? value.notesEn : value.notesZh);
                    // Empty notes are hidden, so the box leaves no blank line under the headline.
                    notes_->setText(notes);
                    notes_->setVisible(!notes.isEmpty());
                } else {
                    shown_ = Shown::failed;
                    failure_->setText(StateMessages::updateCheckFailed(state_.language(), value));
                }
            },
            result->value);
    }
    // Only the child matching shown_ is visible; the others keep their old texts while hidden.
    upToDate_->setVisible(shown_ == Shown::upToDate);
    box_->setVisible(shown_ == Shown::updateAvailable);
    failure_->setVisible(shown_ == Shown::failed);
    // Set in every case, so a language change reaches the button even while the box is hidden.
    download_->setLabel(l10n.t(QStringLiteral("前往下载 ↗"), QStringLiteral("Download ↗")));
    // A hidden widget takes no space in its layout, so the row leaves no gap when there is nothing
    // to show.
    setVisible(shown_ != Shown::none);
    // Repaints the backdrop, or clears it when the box is no longer shown.
    update();
}

void UpdateResultRow::showAccent() {
    const QColor accent = state_.accentColor();
    // The headline takes the accent as its ink, for the surface in use.
    headline_->setInk(accent, state_.surface());
    download_->setAccentColor(accent);
    update();
}

void UpdateResultRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The base handling runs first; only palette changes recompute the green for the new scheme.
    if (event->type() == QEvent::PaletteChange) showCheckMark();
}

// The check mark's green follows the appearance.
void UpdateResultRow::showCheckMark() {
    upToDate_->setLeadingSymbol(QStringLiteral("checkmark.circle.fill"), kUpToDatePoints,
                                systemGreen(colorSchemeOf(*this)));
}

void UpdateResultRow::downloadClicked() {
    const OptionalUpdateCheckResult& result = state_.updateCheckResult();
    // Both guards make a click do nothing unless the result is an available update.
    if (!result) return;
    const auto* available = std::get_if<UpdateCheckResult::UpdateAvailable>(&result->value);
    if (!available) return;
    // The checker accepts only https addresses; one that is not never opens.
    if (const std::optional<QUrl> address = WebAddress::https(available->downloadURL)) WebAddress::open(*address);
}

void UpdateResultRow::paintEvent(QPaintEvent*) {
    // Only the update box has a backdrop; in the other cases the row paints nothing of its own.
    if (shown_ != Shown::updateAvailable) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // box_ is a direct child, so its geometry is already in this widget's coordinates; the fill
    // lies beneath it.
    painter.fillPath(continuousRoundedRect(QRectF(box_->geometry()), kBoxRadius), state_.palette().accentSoft());
}

}  // namespace kelvane
