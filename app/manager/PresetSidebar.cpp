/*
 * Builds the preset sidebar from AppState: a scroll area of rows, then a divider, then a button
 * bar. syncRows() rebuilds the rows only when the list of preset ids changes in content or order;
 * otherwise it just refreshes them. Changes to the active preset, the fans, reachability, language
 * or look only refresh the rows. The selection is pushed in through setSelection() and kept in
 * selected_, so rows built later come up lit. Clicks leave as signals that carry the row's preset
 * id.
 */
#include "manager/PresetSidebar.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "theme/KelvDivider.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/PresetSidebarRow.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvScrollArea.hpp"

namespace kelvane {

PresetSidebar::PresetSidebar(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    list_ = new KelvScrollArea(this);
    auto* page = new QWidget;
    rowLayout_ = new QVBoxLayout(page);
    rowLayout_->setContentsMargins(8, 10, 8, 10);
    rowLayout_->setSpacing(4);
    // The stretch sits last, and rows are inserted before it by index, so they stay packed at the
    // top.
    rowLayout_->addStretch(1);
    list_->setContent(page);
    column->addWidget(list_, 1);
    // The divider between the list and the buttons recolours itself on AppState's lookChanged.
    column->addWidget(followingDivider(state_, &AppState::lookChanged, Qt::Horizontal, 0, this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 10);
    buttons->setSpacing(6);
    newPreset_ = new KelvCapsulePill(this);
    newPreset_->setObjectName(QStringLiteral("newPreset"));
    newPreset_->setSymbol(QStringLiteral("plus"));
    newPreset_->setSymbolFont(11.5, QFont::DemiBold);
    newPreset_->setTextFont(11.5);
    newPreset_->setPadding(0, 5);
    newPreset_->setCornerRadius(7);
    newPreset_->setPressFeedback(true);
    newPreset_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    delete_ = new KelvCapsulePill(this);
    delete_->setObjectName(QStringLiteral("deletePreset"));
    delete_->setSymbol(QStringLiteral("trash"));
    delete_->setSymbolFont(11.5, QFont::Normal);
    delete_->setPadding(6, 6);
    delete_->setCornerRadius(7);
    delete_->setPressFeedback(true);
    // Hidden until setSelection() reports that the selected preset can be deleted.
    delete_->hide();
    buttons->addWidget(newPreset_, 1);
    buttons->addWidget(delete_);
    column->addLayout(buttons);

    connect(newPreset_, &KelvCapsulePill::clicked, this, &PresetSidebar::newPresetClicked);
    connect(delete_, &KelvCapsulePill::clicked, this, &PresetSidebar::deleteClicked);
    connect(&state_, &AppState::presetsChanged, this, &PresetSidebar::syncRows);
    connect(&state_, &AppState::activePresetIDChanged, this, &PresetSidebar::refreshRows);
    connect(&state_, &AppState::fansChanged, this, &PresetSidebar::refreshRows);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &PresetSidebar::refreshRows);
    connect(&state_, &AppState::languageChanged, this, [this] {
        retext();
        refreshRows();
    });
    onManagerLookChanged(state_, this, [this] { restyle(); });
    retext();
    restyle();
    // syncRows() builds the first rows and refreshes them; the refreshRows() inside restyle()
    // found no rows yet.
    syncRows();
}

PresetSidebarRow* PresetSidebar::row(const Uuid& presetID) const {
    // A linear search that returns null when no row shows that preset.
    for (PresetSidebarRow* row : rows_)
        if (row->presetID() == presetID) return row;
    return nullptr;
}

void PresetSidebar::setSelection(const Uuid& selected, bool deletable) {
    selected_ = selected;
    // An id that no row has lights no row, while selected_ still keeps it for rows made later in
    // syncRows().
    for (PresetSidebarRow* row : rows_) row->setSelectedRow(row->presetID() == selected);
    delete_->setVisible(deletable);
}

void PresetSidebar::syncRows() {
    std::vector<Uuid> ids;
    for (const FanPreset& preset : state_.presets()) ids.push_back(preset.id);
    // Comparing whole id lists means a reorder also rebuilds. A rename or a mode change keeps the
    // rows and reaches them through refreshRows().
    if (ids != rowIDs_) {
        rowIDs_ = ids;
        // Every old row goes, even for ids that remain, and new rows are built for the whole list.
        for (PresetSidebarRow* row : rows_) discardLater(row);
        rows_.clear();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto* row = new PresetSidebarRow(state_, ids[i], list_->widget());
            row->setSelectedRow(selected_ && *selected_ == ids[i]);
            // The id is captured by value, so the signal reports the row's own preset after the
            // local ids vector is gone.
            connect(row, &QAbstractButton::clicked, this, [this, id = ids[i]] { emit rowClicked(id); });
            // Inserting at i keeps AppState's order: the third preset lands at index 2, ahead of
            // the stretch.
            rowLayout_->insertWidget(static_cast<int>(i), row);
            rows_.push_back(row);
        }
    }
    // A presetsChanged with the same ids still refreshes, so edited names and subtitles redraw.
    refreshRows();
}

void PresetSidebar::refreshRows() {
    for (PresetSidebarRow* row : rows_) row->refresh();
}

void PresetSidebar::retext() {
    newPreset_->setLabel(state_.l10n().t(QStringLiteral("新建预设"), QStringLiteral("New Preset")));
}

void PresetSidebar::restyle() {
    const ResolvedPalette palette = state_.palette();
    const ColorScheme scheme = colorSchemeOf(*this);
    const QColor accentText = palette.accentTextOnSoft(scheme);
    // The same look is passed for both states, so New Preset keeps a soft accent fill with text
    // readable on it.
    const KelvPillLook newLook{{{palette.accentSoft()}}, accentText, {}, 0, QFont::DemiBold};
    newPreset_->setLooks(newLook, newLook);
    newPreset_->setAccent(palette.accent);
    const QColor red = systemRed(scheme);
    // Delete is tinted red at 12% opacity, and the palette picks its text colour against that tint
    // for the scheme.
    const KelvPillLook deleteLook{{{atOpacity(red, 0.12)}}, palette.textColor(red, scheme, atOpacity(red, 0.12)), {}, 0,
                                  QFont::Normal};
    delete_->setLooks(deleteLook, deleteLook);
    delete_->setAccent(palette.accent);
    refreshRows();
    update();
}

void PresetSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillRectBanded(painter, QRectF(rect()), state_.surface().sidebarFill(colorSchemeOf(*this)));
}

void PresetSidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can switch between light and dark, and the colours above depend on that
    // through colorSchemeOf().
    if (event->type() == QEvent::PaletteChange) restyle();
}

}  // namespace kelvane
