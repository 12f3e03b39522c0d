/*
 * Builds one row from an index label, a temperature stepper, a fraction slider, a percent label
 * and a remove pill, and turns their signals into signals keyed by the row's point id. Stepper
 * values pass through steppedTemperature() and slider values through snappedFraction() before they
 * leave the row, so the owner only sees temperatures within 30...98 and fractions within 0...1.
 * The row stores no point values: setPoint() writes what is shown, and restyle() reapplies the
 * accent and colours whenever the look or the palette changes.
 */
#include "manager/CurvePointRow.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>

#include "manager/ManagerLook.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvStepper.hpp"

namespace kelvane {

namespace {


}  // namespace

CurvePointRow::CurvePointRow(AppState& state, const Uuid& pointID, QWidget* parent)
    : QWidget(parent), state_(state), pointID_(pointID) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    index_ = new KelvLabel(this);
    index_->setTextFont(10.5, QFont::Bold, KelvFont::Design::monospaced);
    index_->setAlignment(Qt::AlignCenter);
    index_->setFixedWidth(22);
    row->addWidget(index_);

    stepper_ = new KelvStepper(this);
    // This is the same range that steppedTemperature() clamps to.
    stepper_->setRange(kMinTemperature, kMaxTemperature);
    stepper_->setSingleStep(1);
    stepper_->setLabelFont(11.5, QFont::Normal, KelvFont::Design::monospaced);
    stepper_->setFixedWidth(96);
    row->addWidget(stepper_);

    slider_ = new KelvSlider(this);
    slider_->setControlSize(KelvControlSize::small);
    // The slider works in fractions; the percent label multiplies by 100 for display.
    slider_->setRange(0, 1);
    // A key press moves one whole step; the value is snapped to the step again when applied.
    slider_->setStep(kFractionStep);
    row->addWidget(slider_, 1);

    percent_ = new KelvLabel(this);
    percent_->setTextFont(11, QFont::Normal, KelvFont::Design::monospaced);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent_->setFixedWidth(34);
    row->addWidget(percent_);

    remove_ = new KelvCapsulePill(this);
    remove_->setObjectName(QStringLiteral("removePoint"));
    remove_->setSymbol(QStringLiteral("minus.circle"));
    remove_->setSymbolFont(11.5, QFont::Normal);
    remove_->setPadding(2, 2);
    row->addWidget(remove_);

    // The filter lets the stepper's focus loss reach eventFilter(), which emits
    // temperatureEditEnded.
    stepper_->installEventFilter(this);
    connect(stepper_, &KelvStepper::valueChanged, this,
            [this](double value) { emit temperatureStepped(pointID_, steppedTemperature(value)); });
    connect(slider_, &KelvSlider::valueChanged, this,
            [this](double value) { emit fractionMoved(pointID_, snappedFraction(value)); });
    connect(slider_, &KelvSlider::editingEnded, this, &CurvePointRow::fractionEditEnded);
    connect(remove_, &KelvCapsulePill::clicked, this, [this] { emit removeClicked(pointID_); });
    onManagerLookChanged(state_, this, [this] { restyle(); });
    // Called once here so the row has its colours before the first look change arrives.
    restyle();
}

double CurvePointRow::steppedTemperature(double value) {
    // Written as a negated comparison so that NaN, which fails every comparison, also yields 30.
    if (!(value > kMinTemperature)) return kMinTemperature;
    if (value > kMaxTemperature) return kMaxTemperature;
    // Rounds half away from zero, so 64.5 gives 65 and 97.5 gives 98, while 120 was already capped
    // at 98 above.
    return NumberFormat::roundedHalfAway(value);
}

double CurvePointRow::snappedFraction(double value) {
    // Scaling by 50 rounds to steps of 0.02: 0.43 gives 21.5, which rounds to 22, and 22 / 50 is
    // 0.44.
    const double snapped = NumberFormat::roundedHalfAway(value * 50) / 50;
    // NaN or infinite input gives 0, and out-of-range steps are pinned, so -0.1 becomes 0.
    return std::isfinite(snapped) ? std::clamp(snapped, 0.0, 1.0) : 0;
}

void CurvePointRow::setPoint(int position, const CurvePoint& point, bool removable) {
    // The position is shown as given, so 3 reads "P3".
    index_->setText(QStringLiteral("P") + QString::number(position));
    stepper_->setLabel(NumberFormat::whole(point.temperature) + QStringLiteral("°C"));
    stepper_->setValue(point.temperature);
    slider_->setValue(point.speedPercent);
    percent_->setText(NumberFormat::whole(point.speedPercent * 100) + QStringLiteral("%"));
    remove_->setVisible(removable);
}

void CurvePointRow::restyle() {
    const QColor accent = state_.accentColor();
    index_->setInk(accent, state_.surface());
    stepper_->setAccent(accent);
    slider_->setAccent(accent);
    const QColor secondary = secondaryColor(colorSchemeOf(*this));
    // Builds one plain look in the secondary colour and passes it as both arguments of setLooks.
    const KelvPillLook plain{{}, secondary, {}, 0, QFont::Normal};
    remove_->setLooks(plain, plain);
    remove_->setAccent(accent);
}

void CurvePointRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The secondary colour depends on the widget's colour scheme, so a palette change must restyle
    // the row.
    if (event->type() == QEvent::PaletteChange) restyle();
}

void CurvePointRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Emitted on every leave, even when nothing was stepped.
    emit temperatureEditEnded();
}

bool CurvePointRow::eventFilter(QObject* watched, QEvent* event) {
    // The base result is returned, so the focus event still reaches the stepper.
    if (watched == stepper_ && event->type() == QEvent::FocusOut) emit temperatureEditEnded();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelvane
