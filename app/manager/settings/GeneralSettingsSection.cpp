/*
 * Builds the appearance and general card row by row, then wires each control both ways. Activating
 * a control writes the matching case into AppState, and the state's change signals call the show
 * methods, which set each control back from the state. Pickers are indexed by position in each
 * enum's allCases(), so the items retext adds must keep that order. retext refills the translated
 * texts and then re-shows every selection, since the menu picker is cleared and refilled. The
 * launch-at-login error line resizes its column's bottom margin whenever the state's error
 * changes.
 */
#include "manager/settings/GeneralSettingsSection.hpp"

#include <cmath>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "manager/settings/AccentColorWell.hpp"
#include "manager/settings/AccentSwatchButton.hpp"
#include "theme/KelvDivider.hpp"
#include "manager/settings/SettingsErrorLine.hpp"
#include "theme/KelvLabel.hpp"
#include "manager/settings/SurfaceStyleButton.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvMenuPicker.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/KelvSwitch.hpp"

namespace kelvane {

namespace {

constexpr int kSurfaceSpacing = 7;
constexpr int kAccentSpacing = 8;
constexpr int kSwitchRowSpacing = 12;
constexpr int kLanguageSpacing = 8;
constexpr int kAccentDividerLength = 16;
// The menu picker and the switch keep room for their focus rings around
// what they draw.
using KelvControlLook::kFocusRingWidth;

// A label, a flexible space, then the controls.
QHBoxLayout* labelledRow(KelvLabel* label, QLayout* controls) {
    // Row spacing comes from the card; the stretch pushes the controls to the right edge whatever
    // the label's width.
    QHBoxLayout* row = SettingsSectionCard::makeRow(SettingsSectionCard::kRowSpacing);
    row->addWidget(label);
    row->addStretch(1);
    row->addLayout(controls);
    return row;
}

// A single control is wrapped in a zero-spacing row so both overloads build the same layout.
QHBoxLayout* labelledRow(KelvLabel* label, QWidget* control) {
    QHBoxLayout* controls = SettingsSectionCard::makeRow(0);
    controls->addWidget(control);
    return labelledRow(label, controls);
}

// Titles in allCases order, the order that the index-based pickers and the lambdas below rely on.
template <typename Enum>
QStringList titles(const L10n& l10n) {
    QStringList list;
    for (const Enum& value : Enum::allCases()) list << value.title(l10n);
    return list;
}

// Position of value in allCases by linear search; -1 when it is not among them, passed to the
// picker as is.
template <typename Enum>
int indexOf(Enum value) {
    const auto& cases = Enum::allCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i] == value) return static_cast<int>(i);
    return -1;
}

}  // namespace

GeneralSettingsSection::GeneralSettingsSection(AppState& state, QWidget* parent)
    : SettingsSectionCard(state, kSpacing, parent) {
    setObjectName(QStringLiteral("generalSection"));
    title_ = new KelvLabel(kTitlePoints, QFont::DemiBold, KelvLabel::Tone::primary, this);
    addRow(title_);

    menuBarLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::primary, this);
    menuBarStyle_ = new KelvMenuPicker(this);
    menuBarStyle_->setObjectName(QStringLiteral("menuBarStyle"));
    menuBarStyle_->setFixedWidth(kMenuBarPickerWidth);
    // Focus by Tab only, as on the platform: a click must not leave it
    // taking the wheel that scrolls the tab.
    menuBarStyle_->setFocusPolicy(Qt::TabFocus);
    addRow(labelledRow(menuBarLabel_, menuBarStyle_), kFocusRingWidth);

    layoutLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::primary, this);
    layoutStyle_ = new KelvSegmentedPicker(this);
    layoutStyle_->setObjectName(QStringLiteral("layoutStyle"));
    layoutStyle_->setFixedWidth(kPopoverPickerWidth);
    addRow(labelledRow(layoutLabel_, layoutStyle_));

    thermalAreaLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::primary, this);
    thermalArea_ = new KelvSegmentedPicker(this);
    thermalArea_->setObjectName(QStringLiteral("thermalArea"));
    thermalArea_->setFixedWidth(kPopoverPickerWidth);
    addRow(labelledRow(thermalAreaLabel_, thermalArea_));

    surfaceLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::primary, this);
    QHBoxLayout* surfaceButtons = makeRow(kSurfaceSpacing);
    // Button i takes AppearanceSurface::allCases()[i], so that list must hold at least the three
    // cases the array has room for.
    for (std::size_t i = 0; i < surfaces_.size(); ++i) {
        surfaces_[i] = new SurfaceStyleButton(state, AppearanceSurface::allCases()[i], this);
        surfaceButtons->addWidget(surfaces_[i]);
    }
    addRow(labelledRow(surfaceLabel_, surfaceButtons));

    accentLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::primary, this);
    QHBoxLayout* accents = makeRow(kAccentSpacing);
    // Likewise the four swatches take the first four of presetCases(), in that order.
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        swatches_[i] = new AccentSwatchButton(state, KelvTheme::presetCases()[i], this);
        accents->addWidget(swatches_[i]);
    }
    // A vertical divider, 16 long, parts the fixed swatches from the custom well; it is handed the
    // state's lookChanged signal.
    accents->addWidget(followingDivider(state, &AppState::lookChanged, Qt::Vertical, kAccentDividerLength, this));
    colorWell_ = new AccentColorWell(state, this);
    accents->addWidget(colorWell_);
    addRow(labelledRow(accentLabel_, accents));

    launchAtLogin_ = new KelvSwitch(this);
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
    launchAtLogin_->setLabelFont(kTextPoints);
    languageLabel_ = new KelvLabel(kTextPoints, QFont::Normal, KelvLabel::Tone::secondary, this);
    language_ = new KelvSegmentedPicker(this);
    language_->setObjectName(QStringLiteral("language"));
    language_->setFixedWidth(kLanguagePickerWidth);
    // The languages by their own names, in both languages.
    language_->setTexts({QStringLiteral("简体中文"), QStringLiteral("English")});
    QHBoxLayout* switchRow = makeRow(kSwitchRowSpacing);
    switchRow->addWidget(launchAtLogin_);
    switchRow->addStretch(1);
    QHBoxLayout* languageGroup = makeRow(kLanguageSpacing);
    languageGroup->addWidget(languageLabel_);
    languageGroup->addWidget(language_);
    switchRow->addLayout(languageGroup);
    launchAtLoginError_ = new SettingsErrorLine(state, this);
    launchAtLoginError_->setObjectName(QStringLiteral("launchAtLoginError"));
    launchAtLoginError_->text()->setObjectName(QStringLiteral("launchAtLoginErrorText"));
    launchAtLoginError_->dismissButton()->setObjectName(QStringLiteral("launchAtLoginErrorDismiss"));
    // The error's spacing goes with it: without one the row leaves no gap.
    // The row's room for the focus rings counts in the gap above the error,
    // and under it gives back what the card's padding lent the rings.
    auto* switchColumn = new QVBoxLayout;
    switchColumn->setContentsMargins(0, 0, 0, 0);
    switchColumn->setSpacing(static_cast<int>(std::lround(kSpacing - kFocusRingWidth)));
    switchColumn->addLayout(switchRow);
    switchColumn->addWidget(launchAtLoginError_);
    addRow(switchColumn, kFocusRingWidth);

    // The index is a position among the items retext added in allCases order; at() throws
    // std::out_of_range for any other.
    connect(menuBarStyle_, &KelvMenuPicker::activated, this,
            [this](int index) { this->state().setMenuBarStyle(MenuBarStyle::allCases().at(index)); });
    connect(layoutStyle_, &KelvSegmentedPicker::activated, this,
            [this](int index) { this->state().setMenuBarLayoutStyle(MenuBarLayoutStyle::allCases().at(index)); });
    connect(thermalArea_, &KelvSegmentedPicker::activated, this, [this](int index) {
        this->state().setMenuBarTempDisplayMode(MenuBarTempDisplayMode::allCases().at(index));
    });
    connect(language_, &KelvSegmentedPicker::activated, this,
            [this](int index) { this->state().setLanguage(AppLanguage::allCases().at(index)); });
    // on is the switch's checked state after the click; if the state keeps the old value, the
    // reread below puts the switch back.
    connect(launchAtLogin_, &KelvSwitch::clicked, this, [this](bool on) {
        this->state().setLaunchAtLogin(on);
        // What the system now holds, whether or not the change was refused.
        showLaunchAtLogin();
    });

    // Dismissing only clears the state's error; the line itself changes through showError, which
    // reads that error.
    connect(launchAtLoginError_, &SettingsErrorLine::dismissed, this,
            [this] { this->state().setLaunchAtLoginError(std::nullopt); });
    // Sets the line from the state's error and gives the column a bottom margin of the rounded
    // ring width only while the line is shown. isVisibleTo asks relative to this card, so the
    // answer holds even before the card itself is on screen.
    const auto showError = [this, switchColumn] {
        launchAtLoginError_->setMessage(this->state().launchAtLoginError());
        const int ringRoom = static_cast<int>(std::lround(kFocusRingWidth));
        switchColumn->setContentsMargins(0, 0, 0, launchAtLoginError_->isVisibleTo(this) ? ringRoom : 0);
    };
    connect(&state, &AppState::launchAtLoginErrorChanged, this, showError);
    // Run once here so an error already in the state when the card is built is shown.
    showError();

    connect(&state, &AppState::languageChanged, this, &GeneralSettingsSection::retext);
    connect(&state, &AppState::menuBarStyleChanged, this, &GeneralSettingsSection::showMenuBarStyle);
    connect(&state, &AppState::menuBarLayoutStyleChanged, this, &GeneralSettingsSection::showLayoutStyle);
    connect(&state, &AppState::menuBarTempDisplayModeChanged, this, &GeneralSettingsSection::showThermalArea);
    connect(&state, &AppState::launchAtLoginChanged, this, &GeneralSettingsSection::showLaunchAtLogin);
    connect(&state, &AppState::lookChanged, this, &GeneralSettingsSection::showAccent);

    // retext also selects the pickers' current values; the accent and the switch are not part of
    // it and are shown separately.
    retext();
    showAccent();
    showLaunchAtLogin();
}

void GeneralSettingsSection::retext() {
    // Taken once for every text below; each t call picks one of its two texts for the state's
    // language.
    const L10n l10n = state().l10n();
    title_->setText(l10n.t(QStringLiteral("外观与通用"), QStringLiteral("Appearance & General")));
    menuBarLabel_->setText(l10n.t(QStringLiteral("菜单栏显示"), QStringLiteral("Menu Bar Display")));
    layoutLabel_->setText(l10n.t(QStringLiteral("弹窗样式"), QStringLiteral("Popover Style")));
    thermalAreaLabel_->setText(l10n.t(QStringLiteral("弹窗温度区"), QStringLiteral("Popover Thermal Area")));
    surfaceLabel_->setText(l10n.t(QStringLiteral("界面风格"), QStringLiteral("Surface Style")));
    accentLabel_->setText(l10n.t(QStringLiteral("按钮与主题色"), QStringLiteral("Button & Accent Color")));
    languageLabel_->setText(l10n.t(QStringLiteral("界面语言"), QStringLiteral("Language")));
    launchAtLogin_->setLabel(l10n.t(QStringLiteral("开机自动启动 Kelvane"), QStringLiteral("Launch Kelvane at Login")));

    // Cleared before refilling, or items would pile up on every language change; any selection
    // lost here is restored by showMenuBarStyle below.
    menuBarStyle_->clear();
    for (const MenuBarStyle& style : MenuBarStyle::allCases()) menuBarStyle_->addItem(style.title(l10n));
    // The segmented pickers take whole lists; the language picker keeps its fixed texts and only
    // its selection is refreshed.
    layoutStyle_->setTexts(titles<MenuBarLayoutStyle>(l10n));
    thermalArea_->setTexts(titles<MenuBarTempDisplayMode>(l10n));
    showMenuBarStyle();
    showLayoutStyle();
    showThermalArea();
    showLanguage();
}

void GeneralSettingsSection::showAccent() {
    // Only the pickers and the switch are tinted here; the swatches repaint through their own
    // lookChanged connection.
    const QColor accent = state().accentColor();
    menuBarStyle_->setAccent(accent);
    layoutStyle_->setAccent(accent);
    thermalArea_->setAccent(accent);
    language_->setAccent(accent);
    launchAtLogin_->setAccent(accent);
}

void GeneralSettingsSection::showMenuBarStyle() {
    // Each show method maps the state's value to its allCases position, the same indexing the
    // activated lambdas use.
    menuBarStyle_->setCurrentIndex(indexOf(state().menuBarStyle()));
}

void GeneralSettingsSection::showLayoutStyle() {
    layoutStyle_->setCurrentIndex(indexOf(state().menuBarLayoutStyle()));
}

void GeneralSettingsSection::showThermalArea() {
    thermalArea_->setCurrentIndex(indexOf(state().menuBarTempDisplayMode()));
}

void GeneralSettingsSection::showLaunchAtLogin() {
    // Also called after every click, so the switch ends on the state's value whether or not the
    // change took.
    launchAtLogin_->setChecked(state().launchAtLogin());
}

void GeneralSettingsSection::showLanguage() {
    language_->setCurrentIndex(indexOf(state().language()));
}

}  // namespace kelvane
