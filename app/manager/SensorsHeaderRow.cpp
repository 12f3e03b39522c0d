/*
 * Lays out the sensors tab's header as a single row, with the title at the left and the reading
 * count and the reset pill at the right. retext sets every string from AppState's current language
 * and sensor count, while restyle sets the pill's colours from the palette; each runs once at
 * construction and again on the signals that affect it.
 */
#include "manager/SensorsHeaderRow.hpp"

#include <QEvent>
#include <QHBoxLayout>

#include "manager/ManagerLook.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"

namespace kelvane {

SensorsHeaderRow::SensorsHeaderRow(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new KelvLabel(QString(), 12.5, QFont::DemiBold, this);
    count_ = new KelvLabel(QString(), 10.5, QFont::Normal, this);
    count_->setTone(KelvLabel::Tone::secondary);
    reset_ = new KelvCapsulePill(this);
    reset_->setObjectName(QStringLiteral("resetPeaks"));
    reset_->setSymbol(QStringLiteral("arrow.counterclockwise"));
    reset_->setTextFont(10.5);
    reset_->setSymbolFont(10.5, QFont::Medium);
    reset_->setPadding(8, 3.5);
    reset_->setPressFeedback(true);
    // The button only asks AppState to reset the peaks; it changes no tile directly.
    connect(reset_, &KelvCapsulePill::clicked, this, [this] { state_.resetPeakTemperatures(); });
    row->addWidget(title_, 0, Qt::AlignVCenter);
    // The stretch pushes the count and the button to the right edge.
    row->addStretch(1);
    row->addWidget(count_, 0, Qt::AlignVCenter);
    row->addWidget(reset_, 0, Qt::AlignVCenter);

    connect(&state_, &AppState::languageChanged, this, &SensorsHeaderRow::retext);
    // The count string is read from AppState's sensorCountText, so each of these signals reads it
    // again.
    connect(&state_, &AppState::sensorsChanged, this, &SensorsHeaderRow::retext);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &SensorsHeaderRow::retext);
    onManagerLookChanged(state_, this, [this] { restyle(); });
    retext();
    restyle();
}

void SensorsHeaderRow::retext() {
    const L10n l10n = state_.l10n();
    const QString count = state_.sensorCountText();
    title_->setText(l10n.t(QStringLiteral("实时硬件传感器（SMC + Apple Silicon IOHID）"),
                           QStringLiteral("Live Hardware Sensors (SMC + Apple Silicon IOHID)")));
    count_->setText(l10n.t(QStringLiteral("点击切换历史 · ") + count + QStringLiteral(" 组"),
                           QStringLiteral("Click to plot · ") + count + QStringLiteral(" groups")));
    reset_->setLabel(l10n.t(QStringLiteral("重置峰值"), QStringLiteral("Reset Peaks")));
}

void SensorsHeaderRow::restyle() {
    const ResolvedPalette palette = state_.palette();
    // The pill gets the soft accent fill, with text in the accent shade made for that fill under
    // the widget's current colour scheme.
    const KelvPillLook look{{{palette.accentSoft()}},
                            palette.accentTextOnSoft(colorSchemeOf(*this)), {}, 0,
                            QFont::Medium};
    // Passing the same look for both states keeps the pill's colours the same in each.
    reset_->setLooks(look, look);
    reset_->setAccent(palette.accent);
}

void SensorsHeaderRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can switch the colour scheme, so the pill's text colour is worked out
    // again.
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace kelvane
