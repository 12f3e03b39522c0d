/*
 * Shows the current accent as a swatch inside a bezel; clicking it opens a colour panel, created
 * on first use and reused afterwards. Every change of colour in the panel becomes a custom accent
 * pick in AppState. In the other direction, accent changes from elsewhere are pushed into the open
 * panel with its signals blocked, so they never come back as picks.
 */
#include "manager/settings/AccentColorWell.hpp"

#include <QColorDialog>
#include <QPainter>
#include <QSignalBlocker>

#include "state/AppState.hpp"
#include "theme/HexColorCodec.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

QString panelTitle(const L10n& l10n) {
    return l10n.t(QStringLiteral("颜色"), QStringLiteral("Colors"));
}

}  // namespace

AccentColorWell::AccentColorWell(AppState& state, QWidget* parent) : QAbstractButton(parent), state_(state) {
    setObjectName(QStringLiteral("customAccent"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    retitle();
    connect(this, &QAbstractButton::clicked, this, &AccentColorWell::openPanel);
    connect(&state_, &AppState::lookChanged, this, &AccentColorWell::accentChanged);
    connect(&state_, &AppState::languageChanged, this, &AccentColorWell::retitle);
}

AccentColorWell::~AccentColorWell() {
    // The panel is made with no parent widget, so the well deletes it itself.
    delete panel_.data();
}

void AccentColorWell::retitle() {
    const L10n l10n = state_.l10n();
    setPlainToolTip(*this, l10n.t(QStringLiteral("自选任意按钮颜色"), QStringLiteral("Pick Any Custom Accent Color")));
    // A panel that hasn't been made yet takes its title when it is created.
    if (panel_) panel_->setWindowTitle(panelTitle(l10n));
}

void AccentColorWell::openPanel() {
    if (!panel_) {
        // A window of its own, like the platform's shared colour panel.
        panel_ = new QColorDialog(nullptr);
        // With no buttons, every colour change takes effect at once; there is no confirm step.
        panel_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        panel_->setWindowTitle(panelTitle(state_.l10n()));
        {
            // Blocked so that setting the starting colour is not taken as a pick.
            const QSignalBlocker quiet(panel_.data());
            panel_->setCurrentColor(state_.accentColor());
        }
        connect(panel_.data(), &QColorDialog::currentColorChanged, this, &AccentColorWell::picked);
    }
    // A panel that is already open is brought to the front and focused.
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void AccentColorWell::picked(const QColor& color) {
    state_.pickCustomAccent(color);
}

void AccentColorWell::accentChanged() {
    update();
    // The open panel follows a swatch or another window's change, without
    // taking it for a pick of its own.
    if (!panel_) return;
    const QColor accent = state_.accentColor();
    // Colours that encode to the same hex string count as the same, so an accent that just came
    // from this panel leaves the panel untouched.
    if (HexColorCodec::hex(panel_->currentColor()) == HexColorCodec::hex(accent)) return;
    const QSignalBlocker quiet(panel_.data());
    panel_->setCurrentColor(accent);
}

QSize AccentColorWell::sizeHint() const {
    return kSize;
}

QSize AccentColorWell::minimumSizeHint() const {
    return kSize;
}

void AccentColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(*this);
    // The bezel's shadow lies half a point below it.
    const QRectF face = QRectF(rect()).adjusted(0, 0, 0, -0.5);
    const QPainterPath shape = continuousRoundedRect(face, kCornerRadius);
    KelvControlLook::paintBezel(painter, shape, scheme, KelvControlLook::bezelFill(scheme));
    // While pressed, the bezel is darkened with 8% black.
    if (isDown()) painter.fillPath(shape, atOpacity(Qt::black, 0.08));
    const QRectF swatch = face.adjusted(kSwatchInset, kSwatchInset, -kSwatchInset, -kSwatchInset);
    // The swatch's radius shrinks by half the inset, so its corners follow the bezel's.
    const qreal swatchRadius = kCornerRadius - kSwatchInset / 2;
    painter.fillPath(continuousRoundedRect(swatch, swatchRadius), state_.accentColor());
    strokeInside(painter, swatch, swatchRadius, atOpacity(primaryColor(scheme), 0.12), 0.5);
    if (hasFocus()) KelvControlLook::paintFocusRingInside(painter, face, kCornerRadius, state_.accentColor());
}

}  // namespace kelvane
