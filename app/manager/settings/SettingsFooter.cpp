/*
 * Lays out the footer row: an optional credits label on the left, a stretch, then a pill on the
 * right labelled with the support address. Clicking the pill builds a mailto address from it and
 * hands that to WebAddress to open. The pill's text takes the accent's text shade for the current
 * scheme, redone on look and palette changes.
 */
#include "manager/settings/SettingsFooter.hpp"

#include <QEvent>
#include <QHBoxLayout>

#include "theme/KelvLabel.hpp"
#include "manager/settings/WebAddress.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

namespace {

// The same in both languages. Empty: no credits line is drawn, not an empty one.
constexpr const char* kCredits = "";

}  // namespace

SettingsFooter::SettingsFooter(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("settingsFooter"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The credits label is created only for a non-empty text, so credits() stays null otherwise
    // and the stretch alone fills the left side.
    if (const QString credits = QString::fromUtf8(kCredits); !credits.isEmpty()) {
        credits_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::secondary, this);
        credits_->setText(credits);
        row->addWidget(credits_);
    }
    row->addStretch(1);

    contact_ = new KelvCapsulePill(this);
    contact_->setObjectName(QStringLiteral("contact"));
    // Built from the address's data and size, so no terminating null is needed.
    contact_->setLabel(QString::fromUtf8(KelvaneConstants::supportEmail.data(),
                                         static_cast<qsizetype>(KelvaneConstants::supportEmail.size())));
    contact_->setTextFont(kTextPoints);
    contact_->setPadding(0, 0);
    row->addWidget(contact_);
    // It opens what it shows: a message to that address.
    connect(contact_, &QAbstractButton::clicked, this, [] {
        // Nothing opens when WebAddress::any yields no address.
        if (const std::optional<QUrl> mail = WebAddress::any("mailto:" + std::string(KelvaneConstants::supportEmail)))
            WebAddress::open(*mail);
    });

    connect(&state_, &AppState::lookChanged, this, &SettingsFooter::showAccent);
    showAccent();
}

void SettingsFooter::showAccent() {
    const QColor accent = state_.accentColor();
    const KelvPillLook link{{}, state_.palette().textColor(accent, colorSchemeOf(*this)), {}, 0, QFont::Normal};
    contact_->setLooks(link, link);
    contact_->setAccent(accent);
}

void SettingsFooter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The accent text's shade follows the appearance.
    if (event->type() == QEvent::PaletteChange) showAccent();
}

}  // namespace kelvane
