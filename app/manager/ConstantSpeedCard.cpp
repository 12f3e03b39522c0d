/*
 * Edits the constant-speed mode of a PresetDraft. A slider move goes through snappedSpeed into
 * draft_.setMode. The draft's changed signal then calls refresh, which reads the mode back, clamps
 * it to AppState's safe range and updates the label and the slider. Saving happens only when the
 * slider's edit ends. retext redoes the texts that depend on the language and on the failsafe
 * temperature.
 */
#include "manager/ConstantSpeedCard.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "manager/ManagerLook.hpp"
#include "manager/PresetDraft.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvSlider.hpp"

namespace kelvane {

ConstantSpeedCard::ConstantSpeedCard(AppState& state, PresetDraft& draft, QWidget* parent)
    : QWidget(parent), state_(state), draft_(draft) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    title_ = new KelvLabel(QString(), 12.5, QFont::DemiBold, this);
    value_ = new KelvLabel(this);
    value_->setObjectName(QStringLiteral("constantValue"));
    value_->setTextFont(14, QFont::Bold, KelvFont::Design::monospaced);
    titleRow->addWidget(title_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    titleRow->addWidget(value_, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    slider_ = new KelvSlider(this);
    slider_->setObjectName(QStringLiteral("constantSlider"));
    column->addWidget(slider_);

    description_ = new KelvLabel(QString(), 11, QFont::Normal, this);
    description_->setTone(KelvLabel::Tone::secondary);
    description_->setMaximumLines(0);
    column->addWidget(description_);

    connect(slider_, &KelvSlider::valueChanged, this, &ConstantSpeedCard::moved);
    // The draft is saved once per edit rather than on every valueChanged step, which only changes
    // the mode in memory.
    connect(slider_, &KelvSlider::editingEnded, this, [this] { draft_.save(); });
    connect(&draft_, &PresetDraft::changed, this, &ConstantSpeedCard::refresh);
    connect(&state_, &AppState::fansChanged, this, &ConstantSpeedCard::refresh);
    connect(&state_, &AppState::failsafeTempCChanged, this, &ConstantSpeedCard::retext);
    connect(&state_, &AppState::languageChanged, this, &ConstantSpeedCard::retext);
    // The lambda reruns refresh, which also reapplies the accent colour to the value label and the
    // slider.
    onManagerLookChanged(state_, this, [this] { refresh(); });
    retext();
    refresh();
}

double ConstantSpeedCard::shownSpeed(double rpm, double lower, double upper) {
    // A NaN or infinite speed falls back to the lower bound: NaN with range 1200...6000 shows
    // 1200, and 7000 shows 6000.
    const double value = std::isfinite(rpm) ? rpm : lower;
    // max comes before min, so if lower exceeds upper the result is upper.
    return std::min(std::max(value, lower), upper);
}

double ConstantSpeedCard::snappedSpeed(double position, double lower, double upper) {
    // The position is divided into 50 RPM steps, rounded, and scaled back: 2437 gives 48.74,
    // rounded to 49, giving 2450.
    const double snapped = NumberFormat::roundedHalfAway(position / kSpeedStep) * kSpeedStep;
    // A non-finite position, such as one coming from a NaN range, lands on the lower bound.
    const double value = std::isfinite(snapped) ? snapped : lower;
    return std::min(std::max(value, lower), upper);
}

void ConstantSpeedCard::moved(double position) {
    // Only the draft's mode changes here; the slider's editingEnded handler saves it.
    draft_.setMode(PresetMode::constantRPM(
        snappedSpeed(position, state_.safeMinAllowedRPM(), state_.safeMaxAllowedRPM())));
}

void ConstantSpeedCard::refresh() {
    const PresetMode::ConstantRPM* constant = draft_.value().mode.as<PresetMode::ConstantRPM>();
    // The draft may hold another kind of mode; the card then leaves its controls as they were.
    if (!constant) return;
    const double lower = state_.safeMinAllowedRPM();
    const double upper = state_.safeMaxAllowedRPM();
    // Label and slider show the clamped speed, while the draft keeps its stored value until the
    // slider moves.
    const double shown = shownSpeed(constant->rpm, lower, upper);
    value_->setText(NumberFormat::whole(shown) + QStringLiteral(" RPM"));
    value_->setInk(state_.accentColor(), state_.surface());
    // The range is set before the value, so the value is placed within the current bounds.
    slider_->setRange(lower, upper);
    slider_->setValue(shown);
    slider_->setAccent(state_.accentColor());
    update();
}

void ConstantSpeedCard::retext() {
    const L10n l10n = state_.l10n();
    title_->setText(l10n.t(QStringLiteral("恒定目标转速"), QStringLiteral("Constant Target RPM")));
    // With no whole number for the failsafe temperature, kNoValue stands in both language versions
    // of the note.
    const std::optional<int> limit = NumberFormat::truncatedInt(state_.failsafeTempC());
    const QString n = limit ? QString::number(*limit) : NumberFormat::kNoValue;
    description_->setText(l10n.t(
        QStringLiteral("保持固定转速持续运行，建议日常使用设在 2000–2800 RPM；超过 ") + n +
            QStringLiteral("°C 时仍会触发高温兜底保护。"),
        QStringLiteral("Maintains a steady fan speed. Recommended 2000–2800 RPM for quiet cooling. Hardware thermal "
                       "failsafe still protects above ") +
            n + QStringLiteral("°C.")));
}

void ConstantSpeedCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintManagerCard(painter, QRectF(rect()), kCornerRadius, state_.surface(), colorSchemeOf(*this));
}

}  // namespace kelvane
