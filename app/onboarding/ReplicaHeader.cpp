/*
 * Builds the tour replica's header row: a badge, the product name over the active preset's name,
 * and two symbol buttons at the right. Both buttons call openManagerAndFinish, which completes
 * onboarding, selects a manager tab, and opens the manager window. resizeEvent places the buttons
 * from the right edge. paintEvent sizes the text column up to buttonsRect, so the text stops
 * before the buttons. refresh reapplies colours and tooltips on look and palette changes, while
 * preset changes only trigger a repaint.
 */
#include "onboarding/ReplicaHeader.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "state/WindowRouter.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kHeaderPaddingH = 13;
constexpr qreal kHeaderPaddingV = 10;
constexpr qreal kHeaderSpacing = 8;
constexpr qreal kBadge = 28;
constexpr qreal kHeaderTitlePoints = 13.5;
constexpr qreal kPresetPoints = 10.5;
constexpr qreal kTitleSpacing = 1.5;

qreal titleColumnHeight() {
    return KelvFont::lineHeight(kHeaderTitlePoints) + kTitleSpacing + KelvFont::lineHeight(kPresetPoints);
}

// The tallest of the badge (28), the text column, and a button with its padding (26 + 8 = 34). So
// the row is at least 34 high, and sizeHint is at least ceil(34 + 20) = 54.
qreal rowHeight() {
    return std::max({kBadge, titleColumnHeight(), qreal(ReplicaHeader::kButtonSize + 2 * ReplicaHeader::kButtonsPadding)});
}

// The button gets zero padding and a fixed square size here; resizeEvent positions it.
KelvCapsulePill* makeSymbolButton(const char* symbol, QWidget* parent) {
    auto* button = new KelvCapsulePill(parent);
    button->setSymbol(QString::fromLatin1(symbol));
    button->setSymbolFont(12, QFont::Medium);
    button->setPadding(0, 0);
    button->setPressFeedback(true);
    button->resize(ReplicaHeader::kButtonSize, ReplicaHeader::kButtonSize);
    return button;
}

}  // namespace

ReplicaHeader::ReplicaHeader(AppState& state, WindowRouter& router, QWidget* parent)
    : QWidget(parent),
      state_(state),
      curves_(makeSymbolButton("waveform.path.ecg", this)),
      settings_(makeSymbolButton("gearshape", this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    curves_->setObjectName(QStringLiteral("tourCurvesButton"));
    settings_->setObjectName(QStringLiteral("tourSettingsButton"));
    // The state and the router outlive the tour: the handlers hold them,
    // not this header, which the first call deletes.
    connect(curves_, &QAbstractButton::clicked, this, [&state, &router] {
        openManagerAndFinish(state, router, AppState::SettingsTab::curves);
    });
    connect(settings_, &QAbstractButton::clicked, this, [&state, &router] {
        openManagerAndFinish(state, router, AppState::SettingsTab::settings);
    });
    connectLookChanges(state_, this, [this] { refresh(); });
    // The preset name is painted, not held in a child widget, so a repaint is enough.
    connect(&state_, &AppState::activePresetIDChanged, this, qOverload<>(&QWidget::update));
    connect(&state_, &AppState::presetsChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

void ReplicaHeader::openManagerAndFinish(AppState& state, WindowRouter& router, AppState::SettingsTab tab) {
    state.completeOnboarding();
    state.setSelectedWindowTab(tab);
    router.openWindow(WindowRouter::managerID);
}

// The union of both buttons, grown by 4 on every side.
QRect ReplicaHeader::buttonsRect() const {
    return curves_->geometry().united(settings_->geometry()).adjusted(-kButtonsPadding, -kButtonsPadding,
                                                                      kButtonsPadding, kButtonsPadding);
}

QSize ReplicaHeader::sizeHint() const {
    return {334, static_cast<int>(std::ceil(rowHeight() + 2 * kHeaderPaddingV))};
}

// The same idle look is passed for both of the pill's looks.
void ReplicaHeader::refresh() {
    const TourLook look = TourLook::of(state_, *this);
    const KelvPillLook idle{{{look.cardFill()}}, look.primary(), look.cardBorder(), 0.7};
    for (KelvCapsulePill* button : {curves_, settings_}) {
        button->setLooks(idle, idle);
        button->setAccent(look.accent());
    }
    setPlainToolTip(*curves_, look.l10n.t(QStringLiteral("打开温控曲线编辑器"), QStringLiteral("Open Curve Editor")));
    setPlainToolTip(*settings_, look.l10n.t(QStringLiteral("打开设置与主题外观"), QStringLiteral("Open Settings & Themes")));
    update();
}

// Example at width 334 and height 54: right = 321 - 4 = 317, settings at x 291, curves at x 317 -
// 52 - 6 = 259, which leaves a 6-point gap; top = 14.
void ReplicaHeader::resizeEvent(QResizeEvent*) {
    const int right = static_cast<int>(width() - kHeaderPaddingH) - kButtonsPadding;
    const int top = static_cast<int>(std::lround((height() - kButtonSize) / 2.0));
    settings_->move(right - kButtonSize, top);
    curves_->move(right - 2 * kButtonSize - kButtonSpacing, top);
}

void ReplicaHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

void ReplicaHeader::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel draws the gradient, under the buttons' glow.
    const QRectF bounds(rect());

    const qreal centreY = bounds.height() / 2;
    const QRectF badge(kHeaderPaddingH, centreY - kBadge / 2, kBadge, kBadge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.palette.accentSoft());
    painter.drawEllipse(badge);
    Symbols::draw(painter, "fanblades.fill", badge.center(), 13.5, look.accent(), QFont::DemiBold);

    const qreal textX = badge.right() + kHeaderSpacing;
    // The text column ends one spacing before the padded buttons and never goes below zero width.
    const qreal textWidth = std::max<qreal>(0, buttonsRect().left() - kHeaderSpacing - textX);
    const qreal titleHeight = KelvFont::lineHeight(kHeaderTitlePoints);
    // The title and preset lines are centred as one block on the row's middle.
    const qreal top = centreY - titleColumnHeight() / 2;
    painter.setPen(look.primary());
    KelvFont::drawText(painter, QRectF(textX, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Kelvane"), kHeaderTitlePoints, QFont::Bold, KelvFont::Design::rounded);
    const FanPreset preset = state_.activePreset();
    // Built-in presets get their localised name; other presets use their stored name.
    const QString presetName =
        look.l10n.presetName(preset.builtInKey, QString::fromStdString(preset.name));
    painter.setPen(look.secondary());
    KelvFont::drawText(painter,
                       QRectF(textX, top + titleHeight + kTitleSpacing, textWidth, KelvFont::lineHeight(kPresetPoints)),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       KelvFont::elided(presetName, textWidth, kPresetPoints), kPresetPoints);
}

}  // namespace kelvane
