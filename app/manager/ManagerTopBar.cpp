/*
 * Builds the manager window's top bar as one row: a brand group, a tab track of capsule pills, and
 * the status pill. Equal stretches sit on either side of the track. Clicking a pill writes the
 * selected tab into AppState. AppState's signals then drive the rest: tab changes relight the
 * pills, language changes retitle them, and fan or window-visibility changes reset the brand fan's
 * speed and animation. Look or palette changes restyle the colours, and the bar, badge and track
 * read their fills from AppState whenever they paint.
 */
#include "manager/ManagerTopBar.hpp"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "manager/ManagerLook.hpp"
#include "manager/ManagerStatusPill.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

using Tab = AppState::SettingsTab;

// This order fixes each pill's place in the row and its index in pills_. tabPill, retitle, restyle
// and showSelection all walk this array.
constexpr std::array<Tab, 3> kTabs = {Tab::curves, Tab::sensors, Tab::settings};
constexpr qreal kBadge = 24;
constexpr qreal kBrandIconSize = 11.5;
constexpr int kPillAnimationMs = 160;

struct TabTitle {
    const char* symbol;
    const char* en;
    const char* zh;
};

// settings breaks out of the switch to share the final return, so any value not listed also gets
// the settings title and symbol.
TabTitle titleOf(Tab tab) {
    switch (tab) {
        case Tab::curves: return {"waveform.path.ecg", "Curves", "预设与曲线"};
        case Tab::sensors: return {"thermometer.medium", "Sensors", "全部传感器"};
        case Tab::settings: break;
    }
    return {"gearshape", "Settings", "设置"};
}

}  // namespace

// The soft accent circle the brand's fan turns on.
class ManagerTopBar::BrandBadge : public QWidget {
public:
    BrandBadge(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
        // The badge is fixed at 24 square, so the radius of half that in paintEvent makes it a
        // circle.
        setFixedSize(static_cast<int>(kBadge), static_cast<int>(kBadge));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCachedRoundedRect(painter, QRectF(rect()), kBadge / 2, state_.palette().accentSoft());
    }

private:
    AppState& state_;
};

// The capsule of the surface's track colour under the tab pills.
class ManagerTopBar::TabTrack : public QWidget {
public:
    TabTrack(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the height as the radius makes the track a capsule at whatever height the pills and
        // their 3-pixel margins give it.
        paintCachedRoundedRect(painter, QRectF(rect()), height() / 2.0,
                               state_.surface().trackFill(colorSchemeOf(*this)));
    }

private:
    AppState& state_;
};

ManagerTopBar::ManagerTopBar(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(kBrandLeading), 0, static_cast<int>(kTrailing), 0);
    row->setSpacing(12);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(7);
    badge_ = new BrandBadge(state_, this);
    // The icon is a child of the badge and sits in no layout, so its geometry is set by hand just
    // below.
    brandIcon_ = new SpinningFanIcon(brandRPM(state_.averageActualRPM()), state_.accentColor(), kBrandIconSize,
                                     false, badge_);
    const QSize iconSize = brandIcon_->sizeHint();
    // The icon is centred in the badge by hand. For example, an icon hint of 14 by 14 in the 24
    // badge lands at (5, 5).
    brandIcon_->setGeometry(QRect(QPoint((badge_->width() - iconSize.width()) / 2,
                                         (badge_->height() - iconSize.height()) / 2),
                                  iconSize));
    brandName_ = new KelvLabel(QStringLiteral("Kelvane"), 13, QFont::Bold, this);
    brandName_->setTextFont(13, QFont::Bold, KelvFont::Design::rounded);
    brand->addWidget(badge_);
    brand->addWidget(brandName_);
    row->addLayout(brand);
    row->addStretch(1);

    track_ = new TabTrack(state_, this);
    auto* pills = new QHBoxLayout(track_);
    pills->setContentsMargins(3, 3, 3, 3);
    pills->setSpacing(3);
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        auto* pill = new KelvCapsulePill(track_);
        const TabTitle title = titleOf(kTabs[i]);
        pill->setSymbol(QString::fromLatin1(title.symbol));
        pill->setSymbolFont(10.5, QFont::DemiBold);
        pill->setTextFont(11);
        pill->setPadding(10, 5);
        pill->setSpacing(4.5);
        pill->setSelectionAnimationMs(kPillAnimationMs);
        pill->setObjectName(QString::fromLatin1(AppState::rawValue(kTabs[i]).data()));
        // The lambda captures its own tab by value. Clicking the pill of the tab already selected
        // assigns nothing.
        connect(pill, &KelvCapsulePill::clicked, this, [this, tab = kTabs[i]] {
            if (state_.selectedWindowTab() != tab) state_.setSelectedWindowTab(tab);
        });
        pills->addWidget(pill);
        pills_[i] = pill;
    }
    row->addWidget(track_, 0, Qt::AlignVCenter);
    // Matching the stretch before the track, this keeps the track centred in the room between the
    // brand and the status pill.
    row->addStretch(1);

    statusPill_ = new ManagerStatusPill(state_, this);
    row->addWidget(statusPill_, 0, Qt::AlignVCenter);

    connect(&state_, &AppState::selectedWindowTabChanged, this, &ManagerTopBar::showSelection);
    connect(&state_, &AppState::languageChanged, this, &ManagerTopBar::retitle);
    connect(&state_, &AppState::fansChanged, this, &ManagerTopBar::refreshIcon);
    connect(&state_, &AppState::isManagerWindowVisibleChanged, this, &ManagerTopBar::refreshIcon);
    onManagerLookChanged(state_, this, [this] { restyle(); });

    retitle();
    restyle();
    refreshIcon();
    // The lit pill is there at once, without the cross-fade.
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        // Zeroing the duration and then restoring kPillAnimationMs means only this first selection
        // jumps. Later changes through showSelection still cross-fade over 160 ms.
        pills_[i]->setSelectionAnimationMs(0);
        pills_[i]->setSelected(state_.selectedWindowTab() == kTabs[i]);
        pills_[i]->setSelectionAnimationMs(kPillAnimationMs);
    }
}

KelvCapsulePill* ManagerTopBar::tabPill(AppState::SettingsTab tab) const {
    for (std::size_t i = 0; i < kTabs.size(); ++i)
        if (kTabs[i] == tab) return pills_[i];
    // Null is returned only for a tab that is not in kTabs.
    return nullptr;
}

QWidget* ManagerTopBar::brandBadge() const {
    return badge_;
}

double ManagerTopBar::brandRPM(double averageActualRPM) {
    // A NaN or infinite average falls back to the minimum. For example, 900 gives 1400, while 2100
    // stays 2100.
    return std::isfinite(averageActualRPM) ? std::max(averageActualRPM, kBrandMinimumRPM) : kBrandMinimumRPM;
}

void ManagerTopBar::retitle() {
    const L10n l10n = state_.l10n();
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        const TabTitle title = titleOf(kTabs[i]);
        // Each title is chosen by the current language; the Chinese text is read as UTF-8 and the
        // English as Latin-1.
        pills_[i]->setLabel(l10n.t(QString::fromUtf8(title.zh), QString::fromLatin1(title.en)));
    }
}

void ManagerTopBar::restyle() {
    const ColorScheme scheme = colorSchemeOf(*this);
    const QColor accent = state_.accentColor();
    for (KelvCapsulePill* pill : pills_) {
        // The first look has no fill and secondary-colour text at medium weight. The second has an
        // accent fill with white demibold text.
        pill->setLooks({{}, secondaryColor(scheme), {}, 0, QFont::Medium}, {{{accent}}, Qt::white, {}, 0, QFont::DemiBold});
        pill->setAccent(accent);
    }
    brandIcon_->setColor(accent);
    // The bar, the badge and the track paint straight from AppState's palette and surface, so each
    // must repaint to show the new colours.
    update();
    badge_->update();
    track_->update();
}

void ManagerTopBar::showSelection() {
    for (std::size_t i = 0; i < kTabs.size(); ++i) pills_[i]->setSelected(state_.selectedWindowTab() == kTabs[i]);
}

void ManagerTopBar::refreshIcon() {
    brandIcon_->setRpm(brandRPM(state_.averageActualRPM()));
    // The brand fan turns only while the manager window is visible and skipRestoreOnExit is false.
    brandIcon_->setIsAnimating(state_.isManagerWindowVisible() && !state_.skipRestoreOnExit());
}

void ManagerTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds(rect());
    // The header gradient is fitted to the bar's own bounds, so it spans the full width at any
    // size.
    fillRectBanded(painter, bounds, state_.palette().headerGradient().over(bounds));
}

void ManagerTopBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new system appearance brings new label colours for the pills.
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace kelvane
