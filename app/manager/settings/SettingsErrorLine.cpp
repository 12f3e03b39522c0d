/*
 * Shows an action's error as red text beside a small dismiss button, and hides itself while there
 * is no message. The text takes the row's spare width and the button keeps to its top. The
 * button's click is passed on as dismissed, and its tooltip and colours are redone on language,
 * look and palette changes.
 */
#include "manager/settings/SettingsErrorLine.hpp"

#include <QEvent>
#include <QHBoxLayout>

#include "theme/KelvLabel.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvToolTip.hpp"

namespace kelvane {

namespace {

constexpr qreal kDismissPoints = 9;
constexpr qreal kDismissPadding = 3;
constexpr int kSymbolTextGap = 6;

}  // namespace

SettingsErrorLine::SettingsErrorLine(AppState& state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      text_(new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::red, this)),
      dismiss_(new KelvCapsulePill(this)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height for width lets the layout grow the line as its text needs more lines at narrower
    // widths.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    text_->setMaximumLines(0);
    dismiss_->setSymbol(QStringLiteral("xmark"));
    dismiss_->setSymbolFont(kDismissPoints, QFont::Bold);
    dismiss_->setPadding(kDismissPadding, kDismissPadding);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSymbolTextGap);
    row->addWidget(text_, 1);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QAbstractButton::clicked, this, &SettingsErrorLine::dismissed);
    connect(&state_, &AppState::languageChanged, this, &SettingsErrorLine::retext);
    connect(&state_, &AppState::lookChanged, this, &SettingsErrorLine::showLook);
    retext();
    showLook();
    // Starts hidden until setMessage gets a text.
    setMessage(std::nullopt);
}

void SettingsErrorLine::setMessage(const OptionalText& message) {
    // A missing message and an empty one both hide the line.
    const bool shown = message && !message->isEmpty();
    text_->setText(shown ? *message : QString());
    setVisible(shown);
    // The shown text changed, so the layout asks again for the height it needs.
    updateGeometry();
}

void SettingsErrorLine::retext() {
    setPlainToolTip(*dismiss_, state_.l10n().t(QStringLiteral("关闭此提示"), QStringLiteral("Dismiss")));
}

void SettingsErrorLine::showLook() {
    const QColor secondary = secondaryColor(colorSchemeOf(*this));
    // The same look, in the secondary colour and bold, is passed for both of the pill's looks.
    const KelvPillLook look{{}, secondary, {}, 0, QFont::Bold};
    dismiss_->setLooks(look, look);
    dismiss_->setAccent(state_.accentColor());
}

}  // namespace kelvane

namespace kelvane {

void SettingsErrorLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The button's colour follows the appearance.
    if (event->type() == QEvent::PaletteChange) showLook();
}

}  // namespace kelvane
