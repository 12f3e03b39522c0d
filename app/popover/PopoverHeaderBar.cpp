/*
 * Draws the header row: an accent-tinted badge with a spinning fan icon, a title over the active
 * preset's name, and on the right a temperature chip and two round buttons. The chip and buttons
 * call the OpenManager callback with the sensors, curves or settings tab. sync() restyles the
 * buttons and chip; syncFanIcon alone follows fan speeds and popover visibility. relayout() places
 * the controls from the right edge inward, and paintEvent fits the title block into the room left
 * before the chip, or before the curves button when the chip is hidden.
 */
#include "popover/PopoverHeaderBar.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "popover/HeaderIconButton.hpp"
#include "popover/PopoverDrawing.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

const TextStyle kHeaderTitle{13, QFont::Bold, KelvFont::Design::rounded};
const TextStyle kPresetName{10, QFont::Normal};
const TextStyle kChipText{10.5, QFont::Bold, KelvFont::Design::monospaced};
constexpr qreal kTitleSpacing = 1;
constexpr qreal kChipDot = 5.5;
constexpr qreal kChipSpacing = 3.5;
constexpr qreal kChipPaddingH = 7;
constexpr qreal kChipPaddingV = 4;

// The accent's opacity in the badge circle by surface.
constexpr double kBadgeOpacity[] = {0.14, 0.12, 0.22};

// A temperature that is missing, NaN or infinite gives nullopt, and syncChip then hides the chip.
std::optional<double> finiteTemperature(const AppState& state) {
    const std::optional<double> t = state.primaryTemperature();
    if (t && std::isfinite(*t)) return t;
    return std::nullopt;
}

}  // namespace

PopoverHeaderBar::PopoverHeaderBar(AppState& state, OpenManager openManager, QWidget* parent)
    : PopoverSection(state, parent),
      openManager_(std::move(openManager)),
      fanIcon_(new SpinningFanIcon(kMinimumIconRPM, state.accentColor(), kFanIconSize, false, this)),
      chip_(new KelvCapsulePill(this)),
      curvesButton_(new HeaderIconButton(QStringLiteral("waveform.path.ecg"), state.surface(), state.accentColor(),
                                         QString(), [this] { openManager_(AppState::SettingsTab::curves); }, this)),
      settingsButton_(new HeaderIconButton(QStringLiteral("gearshape"), state.surface(), state.accentColor(),
                                           QString(), [this] { openManager_(AppState::SettingsTab::settings); },
                                           this)) {
    chip_->setObjectName(QStringLiteral("temperatureChip"));
    curvesButton_->setObjectName(QStringLiteral("curvesButton"));
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    // The black dot is only a start; syncChip recolours it with the temperature's colour.
    chip_->setDot(kChipDot, Qt::black);
    chip_->setSpacing(kChipSpacing);
    chip_->setTextFont(kChipText.points, kChipText.design);
    chip_->setPadding(kChipPaddingH, kChipPaddingV);
    chip_->setPressFeedback(true);
    connect(chip_, &QAbstractButton::clicked, this, [this] { openManager_(AppState::SettingsTab::sensors); });

    refreshOn({&AppState::lookChanged, &AppState::languageChanged, &AppState::sensorsChanged});
    // A preset change only repaints, because the title block is painted, not held by a child.
    repaintOn({&AppState::presetsChanged, &AppState::activePresetIDChanged});
    // The fan icon has its own refresh, so speed and visibility changes skip restyling the rest of
    // the header.
    connect(&state_, &AppState::fansChanged, this, &PopoverHeaderBar::syncFanIcon);
    connect(&state_, &AppState::isPopoverVisibleChanged, this, &PopoverHeaderBar::syncFanIcon);
    sync();
}

QString PopoverHeaderBar::chipText(double celsius) {
    return NumberFormat::whole(celsius) + QStringLiteral("°C");
}

// The row is as tall as the tallest of the badge, the two-line title block, a button and the
// padded chip.
qreal PopoverHeaderBar::rowHeight() const {
    const qreal titleBlock = kHeaderTitle.lineHeight() + kTitleSpacing + kPresetName.lineHeight();
    return std::max({kBadgeDiameter, titleBlock, HeaderIconButton::kDiameter,
                     kChipText.lineHeight() + 2 * kChipPaddingV});
}

qreal PopoverHeaderBar::contentHeight(qreal) const {
    return rowHeight() + 2 * kPaddingV;
}

void PopoverHeaderBar::syncFanIcon() {
    fanIcon_->setColor(state_.accentColor());
    // The icon never turns slower than kMinimumIconRPM, so an average of zero still gives it a
    // speed.
    fanIcon_->setRpm(std::max(state_.averageActualRPM(), kMinimumIconRPM));
    // It animates only while the popover is visible and skipRestoreOnExit is false.
    fanIcon_->setIsAnimating(state_.isPopoverVisible() && !state_.skipRestoreOnExit());
}

void PopoverHeaderBar::syncChip() {
    const std::optional<double> t = finiteTemperature(state_);
    if (!t) {
        chip_->hide();
        return;
    }
    const QColor c = temperatureColor(*t);
    chip_->setLabel(chipText(*t));
    chip_->setDot(kChipDot, c);
    // The chip stands on the header's tint.
    const ResolvedPalette palette = state_.palette();
    // The ground is the chip's 12% tint laid over the header gradient's first colour, so textColor
    // picks ink against what sits behind the text.
    const QColor ground = sourceOver(atOpacity(c, 0.12), palette.headerGradient().colors.front());
    const QColor ink = palette.textColor(c, scheme(), ground);
    const KelvPillLook look{{{atOpacity(c, 0.12)}}, ink, {}, 0, kChipText.weight};
    chip_->setLooks(look, look);
    chip_->setAccent(state_.accentColor());
    setPlainToolTip(*chip_, state_.l10n().t(QStringLiteral("查看全部硬件传感器"),
                                             QStringLiteral("View All Hardware Sensors")));
    chip_->show();
}

void PopoverHeaderBar::sync() {
    const L10n l10n = state_.l10n();
    const ColorScheme appearance = scheme();
    const QColor accent = state_.accentColor();
    curvesButton_->setLook(state_.surface(), accent, appearance);
    settingsButton_->setLook(state_.surface(), accent, appearance);
    curvesButton_->setHelpText(l10n.t(QStringLiteral("编辑温控曲线与预设"), QStringLiteral("Edit Curves & Presets")));
    settingsButton_->setHelpText(l10n.t(QStringLiteral("偏好设置"), QStringLiteral("Settings")));
    syncFanIcon();
    syncChip();
}

void PopoverHeaderBar::relayout() {
    const qreal centreY = height() / 2.0;
    const qreal size = HeaderIconButton::kDiameter;
    // Placement runs right to left: settings, then curves kSpacing to its left. After that,
    // `right` is the chip's right edge.
    qreal right = width() - kPaddingH;
    settingsButton_->setGeometry(popover::snapped(QRectF(right - size, centreY - size / 2, size, size)));
    right -= size + kSpacing;
    curvesButton_->setGeometry(popover::snapped(QRectF(right - size, centreY - size / 2, size, size)));
    right -= size + kSpacing;
    // isVisibleTo(this) still reflects the chip's own show or hide state while the header itself
    // is hidden.
    if (chip_->isVisibleTo(this)) {
        const QSizeF hint = chip_->sizeHint();
        const qreal chipHeight = kChipText.lineHeight() + 2 * kChipPaddingV;
        chip_->setGeometry(
            popover::snapped(QRectF(right - hint.width(), centreY - chipHeight / 2, hint.width(), chipHeight)));
    }
    const QSize icon = fanIcon_->sizeHint();
    const QPointF badgeCentre(kPaddingH + kBadgeDiameter / 2, centreY);
    // The icon keeps its size hint and is centred on the badge. Only the origin is rounded, so the
    // size stays exact.
    fanIcon_->setGeometry(QRect(QPoint(static_cast<int>(std::lround(badgeCentre.x() - icon.width() / 2.0)),
                                       static_cast<int>(std::lround(badgeCentre.y() - icon.height() / 2.0))),
                                icon));
}

void PopoverHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const ResolvedPalette palette = state_.palette();
    painter.fillRect(bounds, palette.headerGradient().over(bounds));

    const ColorScheme appearance = scheme();
    const qreal centreY = bounds.height() / 2;
    const QColor accent = state_.accentColor();
    QPainterPath badge;
    badge.addEllipse(QPointF(kPaddingH + kBadgeDiameter / 2, centreY), kBadgeDiameter / 2, kBadgeDiameter / 2);
    // kBadgeOpacity has three entries, so the surface's caseNumber must be 0 to 2.
    painter.fillPath(badge, atOpacity(accent, kBadgeOpacity[state_.surface().caseNumber()]));

    // The title block takes the room up to the chip (or the buttons).
    const qreal left = kPaddingH + kBadgeDiameter + kSpacing;
    // These are the frames relayout last set, so the title's room follows the last layout.
    const qreal trailing = chip_->isVisibleTo(this) ? chip_->geometry().left() : curvesButton_->geometry().left();
    // The width is clamped at zero so a crowded row gives fitLine an empty width instead of a
    // negative one.
    const qreal available = std::max<qreal>(trailing - kSpacing - left, 0);
    const qreal blockHeight = kHeaderTitle.lineHeight() + kTitleSpacing + kPresetName.lineHeight();
    const qreal top = centreY - blockHeight / 2;
    // With the default minimumScale of 1, the title and preset name are never shrunk, only cut
    // with "…" when they overflow.
    const popover::FittedLine title = popover::fitLine(QStringLiteral("Kelvane"), kHeaderTitle, available);
    popover::drawLine(painter, QRectF(left, top, available, kHeaderTitle.lineHeight()), title.text, title.style,
                      primaryColor(appearance));
    const FanPreset preset = state_.activePreset();
    // The shown name comes from the localisation's presetName, given the preset's builtInKey and
    // stored name.
    const QString name = state_.l10n().presetName(preset.builtInKey, QString::fromStdString(preset.name));
    const popover::FittedLine shown = popover::fitLine(name, kPresetName, available);
    popover::drawLine(
        painter, QRectF(left, top + kHeaderTitle.lineHeight() + kTitleSpacing, available, kPresetName.lineHeight()),
        shown.text, shown.style, secondaryColor(appearance));
}

}  // namespace kelvane
