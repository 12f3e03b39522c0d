/*
 * Lays out and paints the preset picker. sync rebuilds the PresetButtons only when their count or
 * forms no longer fit the presets and the layout style, then fills each with its name, subtitle,
 * symbol and active flag. itemFrames is the one geometry computation, used by both contentHeight
 * and relayout, so the height asked for and the buttons placed agree. Fan polls reach the section
 * through syncMaxSpeed, which refreshes only when the full-blast subtitle last shown has changed.
 * paintEvent draws the header title and, in the wide layout, the active preset's subtitle in a
 * capsule fitted to the room before the Customize link.
 */
#include "popover/CoolingModeSection.hpp"

#include <algorithm>

#include <QPainter>

#include "popover/PopoverDrawing.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

const TextStyle kModeTitle{10.5, QFont::DemiBold};
const TextStyle kSubtitle{9.2, QFont::DemiBold};
const TextStyle kModeLink{10.5, QFont::Medium};
constexpr qreal kModeHeaderSpacing = 6;
constexpr qreal kSubtitlePaddingH = 6.5;
constexpr qreal kSubtitlePaddingV = 1.5;
constexpr qreal kCardSpacing = 5.5;
constexpr qreal kTileSpacing = 6;
constexpr std::size_t kWideRowMaximum = 5;

qreal subtitleCapsuleHeight() {
    return kSubtitle.lineHeight() + 2 * kSubtitlePaddingV;
}

// Frames of `count` cells of `height` in `columns` columns across `width`,
// from `top`; returns the bottom.
qreal grid(std::vector<QRectF>& frames, std::size_t count, int columns, qreal width, qreal top, qreal height,
           qreal spacing) {
    // Cells share what the gaps leave: width 300, 3 columns and spacing 6 give (300-12)/3 = 96
    // each.
    const qreal cell = (width - spacing * (columns - 1)) / columns;
    for (std::size_t i = 0; i < count; ++i) {
        // Cells fill row by row: index 4 in 3 columns is row 1, column 1.
        const auto row = static_cast<qreal>(i / static_cast<std::size_t>(columns));
        const auto column = static_cast<qreal>(i % static_cast<std::size_t>(columns));
        frames.emplace_back(column * (cell + spacing), top + row * (height + spacing), cell, height);
    }
    // With no cells the grid adds no height and its bottom stays at `top`.
    if (count == 0) return top;
    return frames.back().bottom();
}

}  // namespace

CoolingModeSection::CoolingModeSection(AppState& state, OpenManager openManager, QWidget* parent)
    : PopoverSection(state, parent), openManager_(std::move(openManager)), customize_(new KelvCapsulePill(this)) {
    customize_->setObjectName(QStringLiteral("customizeLink"));
    connect(customize_, &QAbstractButton::clicked, this, [this] { openManager_(AppState::SettingsTab::curves); });
    refreshOn({&AppState::presetsChanged, &AppState::activePresetIDChanged, &AppState::languageChanged,
               &AppState::lookChanged, &AppState::menuBarLayoutStyleChanged});
    // Every poll publishes the fans; only a new full-blast speed changes a subtitle.
    connect(&state_, &AppState::fansChanged, this, &CoolingModeSection::syncMaxSpeed);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &CoolingModeSection::syncMaxSpeed);
    sync();
}

bool CoolingModeSection::isClassic() const {
    return state_.menuBarLayoutStyle() == MenuBarLayoutStyle::classic;
}

QString CoolingModeSection::headerSubtitle() const {
    if (isClassic()) return {};
    return state_.presetSubtitle(state_.activePreset());
}

qreal CoolingModeSection::headerHeight() const {
    const qreal row = std::max(kModeTitle.lineHeight(), kModeLink.lineHeight());
    return isClassic() ? row : std::max(row, subtitleCapsuleHeight());
}

PresetButton::Form CoolingModeSection::formOf(std::size_t index, std::size_t count) const {
    // In the wide layout every preset is a tile.
    if (!isClassic()) return PresetButton::Form::tile;
    // In the classic layout only the last of an odd count is a slim bar; 5 presets give four cards
    // and one bar.
    return count % 2 == 1 && index == count - 1 ? PresetButton::Form::slimBar : PresetButton::Form::card;
}

std::vector<QRectF> CoolingModeSection::itemFrames(qreal width, qreal* height) const {
    const std::size_t n = state_.presets().size();
    std::vector<QRectF> frames;
    // Items start one kSpacing below the header, but with no presets the height is the header's
    // alone, without that spacing.
    const qreal top = headerHeight() + kSpacing;
    qreal bottom = headerHeight();
    if (isClassic()) {
        // The even part goes into the two-column grid; 5 presets put 4 there.
        const std::size_t inGrid = n - n % 2;
        const qreal cardHeight = PresetButton::formHeight(PresetButton::Form::card);
        if (inGrid > 0) bottom = grid(frames, inGrid, 2, width, top, cardHeight, kCardSpacing);
        if (n % 2 == 1) {
            // A single preset becomes the bar right below the header, with no grid above it.
            const qreal barTop = inGrid > 0 ? bottom + kSpacing : top;
            frames.emplace_back(0, barTop, width, PresetButton::formHeight(PresetButton::Form::slimBar));
            bottom = frames.back().bottom();
        }
    } else if (n > 0) {
        const qreal tileHeight = PresetButton::formHeight(PresetButton::Form::tile);
        // Up to five presets share one row; six or more wrap into three columns, 7 making rows of
        // 3, 3 and 1.
        const int columns = n <= kWideRowMaximum ? static_cast<int>(n) : 3;
        bottom = grid(frames, n, columns, width, top, tileHeight, kTileSpacing);
    }
    if (height) *height = bottom;
    return frames;
}

qreal CoolingModeSection::contentHeight(qreal width) const {
    qreal height = 0;
    itemFrames(width, &height);
    return height;
}

void CoolingModeSection::syncMaxSpeed() {
    // AppState announces every poll; the subtitles change only with full blast's.
    if (state_.fullBlastSubtitle() == shownFullBlast_) return;
    refresh();
}

void CoolingModeSection::sync() {
    const L10n l10n = state_.l10n();
    const QColor accent = state_.accentColor();
    popover::setUpLink(*customize_, l10n.t(QStringLiteral("自定义 ›"), QStringLiteral("Customize ›")), kModeLink,
                       state_.palette().textColor(accent, scheme()));
    customize_->setAccent(accent);

    const auto& presets = state_.presets();
    const std::size_t n = presets.size();
    // Buttons are kept when the count and every form still match, so a renamed or newly active
    // preset updates them in place.
    bool formsMatch = items_.size() == n;
    for (std::size_t i = 0; formsMatch && i < n; ++i) formsMatch = items_[i]->form() == formOf(i, n);
    if (!formsMatch) {
        for (PresetButton* item : items_) {
            item->hide();
            // Hidden at once but deleted on a later turn of the event loop, so a button whose
            // click led to this sync is not destroyed while its own signal is still running.
            item->deleteLater();
        }
        items_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            auto* item = new PresetButton(formOf(i, n), this);
            item->setObjectName(QStringLiteral("preset%1").arg(i));
            // Captures the index, not the preset's id, and reads the list at click time; the bound
            // check keeps a click after the list shrank from reading past its end.
            connect(item, &QAbstractButton::clicked, this, [this, i] {
                const auto& current = state_.presets();
                if (i < current.size()) state_.selectPreset(current[i].id, true);
            });
            item->show();
            items_.push_back(item);
        }
    }
    // Recorded as these buttons get it, so syncMaxSpeed compares with the text they now show.
    shownFullBlast_ = state_.fullBlastSubtitle();
    const ResolvedPalette palette = state_.palette();
    for (std::size_t i = 0; i < n; ++i) {
        const FanPreset& preset = presets[i];
        const QString fallback = QString::fromStdString(preset.name);
        PresetButton::Content content;
        content.name = l10n.presetName(preset.builtInKey, fallback);
        content.shortName = l10n.shortPresetName(preset.builtInKey, fallback);
        content.subtitle = state_.presetSubtitle(preset);
        content.symbol = QString::fromStdString(preset.symbol);
        content.active = preset.id == state_.activePresetID();
        PresetButton* item = items_[i];
        item->setLook(state_.surface(), palette);
        item->setContent(content);
        setPlainToolTip(*item, content.name + QStringLiteral(" · ") + content.subtitle);
    }
}

void CoolingModeSection::relayout() {
    const QSizeF link = customize_->sizeHint();
    const qreal header = headerHeight();
    // The link sits at the right edge, centred vertically on the header row.
    customize_->setGeometry(popover::snapped(
        QRectF(width() - link.width(), (header - kModeLink.lineHeight()) / 2, link.width(), kModeLink.lineHeight())));
    const std::vector<QRectF> frames = itemFrames(width());
    // Bounded by both sizes, as the frames follow the current presets while the buttons follow the
    // last sync.
    for (std::size_t i = 0; i < frames.size() && i < items_.size(); ++i)
        items_[i]->setGeometry(popover::snapped(frames[i]));
}

void CoolingModeSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme appearance = scheme();
    const L10n l10n = state_.l10n();
    const qreal centreY = headerHeight() / 2;
    const QString title = l10n.t(QStringLiteral("温控模式"), QStringLiteral("Cooling Mode"));
    const qreal titleWidth = kModeTitle.width(title);
    popover::drawLine(painter, QRectF(0, centreY - kModeTitle.lineHeight() / 2, titleWidth, kModeTitle.lineHeight()),
                      title, kModeTitle, secondaryColor(appearance));
    // The classic layout has no subtitle in its header.
    if (isClassic()) return;

    // The active preset's subtitle on its capsule, up to the link.
    const FanPreset active = state_.activePreset();
    // An automatic preset's capsule takes the neutral track fill and secondary text; any other
    // mode takes the accent's soft fill and its text color.
    const bool automatic = active.mode.is<PresetMode::Automatic>();
    const qreal left = titleWidth + kModeHeaderSpacing;
    // Room for the subtitle: from after the title to the link, less the gap before the link and
    // the capsule's inner padding; clamped at 0 before fitting.
    const qreal room = customize_->geometry().left() - kModeHeaderSpacing - left - 2 * kSubtitlePaddingH;
    const popover::FittedLine text = popover::fitLine(headerSubtitle(), kSubtitle, std::max<qreal>(room, 0));
    const QRectF pill(left, centreY - subtitleCapsuleHeight() / 2, text.width + 2 * kSubtitlePaddingH,
                      subtitleCapsuleHeight());
    painter.fillPath(capsule(pill), automatic ? state_.surface().trackFill(appearance) : state_.palette().accentSoft());
    const ResolvedPalette palette = state_.palette();
    popover::drawLine(painter, pill.adjusted(kSubtitlePaddingH, 0, -kSubtitlePaddingH, 0), text.text, text.style,
                      automatic ? secondaryColor(appearance)
                                : palette.accentTextOnSoft(appearance),
                      Qt::AlignHCenter);
}

}  // namespace kelvane
