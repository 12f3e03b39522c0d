/*
 * Builds the temperature section from a header with a toggle, a SensorStripBox, and two
 * AnimatedReveal wrappers: one for the probe prompt and one for the expanded sensor list. frames()
 * stacks them top to bottom and is used for both contentHeight and relayout. The draft state's
 * showAllSensors flag drives the list's reveal, and AppState's prompt state drives the prompt's.
 * Each reveal's height change relays out and asks for new geometry. The prompt's button handlers
 * set promptMs_ or the box's animation flag just before calling AppState, so the signals handled
 * during that call pick up the duration.
 */
#include "popover/SensorsQuickStrip.hpp"

#include <algorithm>
#include <utility>

#include <QPainter>

#include "popover/AnimatedReveal.hpp"
#include "popover/ExpandedSensorList.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "popover/ProbeReadyPrompt.hpp"
#include "popover/SensorStripBox.hpp"
#include "state/AppState.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

namespace {

const TextStyle kStripTitle{10.5, QFont::DemiBold};
const TextStyle kStripToggle{10, QFont::Medium};
constexpr qreal kStripToggleSymbol = 8.5;
constexpr qreal kStripSpacing = 6;

}  // namespace

SensorsQuickStrip::SensorsQuickStrip(AppState& state, PopoverDraftState& drafts, OpenManager openManager,
                                     QWidget* parent)
    : PopoverSection(state, parent),
      drafts_(drafts),
      openManager_(std::move(openManager)),
      toggle_(new KelvCapsulePill(this)) {
    // The same opener goes to the box's probe card and to the expanded list.
    const auto openSensors = [this] { openManager_(AppState::SettingsTab::sensors); };
    box_ = new SensorStripBox(state, drafts, openSensors, this);
    prompt_ = new ProbeReadyPrompt(state);
    promptReveal_ = new AnimatedReveal(prompt_, this);
    list_ = new ExpandedSensorList(state, openSensors);
    listReveal_ = new AnimatedReveal(list_, this);
    toggle_->setObjectName(QStringLiteral("sensorsToggle"));
    toggle_->setTextFont(kStripToggle.points);
    toggle_->setSymbolFont(kStripToggleSymbol, QFont::Bold);
    toggle_->setSpacing(3);
    toggle_->setPadding(0, 0);

    // The toggle only flips the draft flag. The reveal follows through showAllSensorsChanged.
    connect(toggle_, &QAbstractButton::clicked, this, [this] { drafts_.setShowAllSensors(!drafts_.showAllSensors()); });
    connect(&drafts_, &PopoverDraftState::showAllSensorsChanged, this, [this] {
        listReveal_->setRevealed(drafts_.showAllSensors(), kExpandMs);
        refresh();
    });
    // The prompt's own buttons animate what they change; the signals that
    // follow from AppState carry it out.
    connect(prompt_, &ProbeReadyPrompt::showClicked, this, [this] {
        box_->animateNextModeChange();
        // promptMs_ is non-zero only during this call and is reset right after it.
        promptMs_ = kExpandMs;
        state_.enableMenuBarProbeFromPrompt();
        promptMs_ = 0;
    });
    connect(prompt_, &ProbeReadyPrompt::chartClicked, this, [this] {
        // promptMs_ stays 0 here, so syncPrompt passes no duration for the prompt's exit.
        state_.dismissProbeReadyPrompt();
        openManager_(AppState::SettingsTab::sensors);
    });
    connect(prompt_, &ProbeReadyPrompt::dismissClicked, this, [this] {
        promptMs_ = kPromptDismissMs;
        state_.dismissProbeReadyPrompt();
        promptMs_ = 0;
    });
    for (AnimatedReveal* reveal : {promptReveal_, listReveal_})
        connect(reveal, &AnimatedReveal::heightChanged, this, [this] {
            // updateGeometry follows relayout so the holder re-reads the strip's new height while
            // it slides.
            relayout();
            updateGeometry();
            update();
        });
    for (auto changed : {&AppState::hasSeenProbeReadyPromptChanged, &AppState::menuBarTempDisplayModeChanged,
                         &AppState::historyRevisionChanged})
        connect(&state_, changed, this, &SensorsQuickStrip::syncPrompt);
    refreshOn({&AppState::languageChanged, &AppState::sensorsChanged, &AppState::menuBarTempDisplayModeChanged,
               &AppState::lookChanged, &AppState::smcOutOfReachChanged});
    // The prompt and the list start in their current state, with no duration passed.
    syncPrompt();
    listReveal_->setRevealed(drafts_.showAllSensors());
    sync();
}

QString SensorsQuickStrip::titleText() const {
    const L10n l10n = state_.l10n();
    return state_.menuBarTempDisplayMode() == MenuBarTempDisplayMode::probeOnly
               ? l10n.t(QStringLiteral("温度探针"), QStringLiteral("Thermal Probe"))
               : l10n.t(QStringLiteral("核心温度"), QStringLiteral("Core Temps"));
}

void SensorsQuickStrip::syncPrompt() {
    promptReveal_->setRevealed(state_.shouldShowProbeReadyPrompt(), promptMs_);
}

qreal SensorsQuickStrip::headerHeight() const {
    // The header is as tall as the tallest of the title, the toggle text and the toggle symbol.
    return std::max({kStripTitle.lineHeight(), kStripToggle.lineHeight(), kStripToggleSymbol});
}

SensorsQuickStrip::Frames SensorsQuickStrip::frames(qreal width) const {
    Frames frames;
    // The box starts below the header and one spacing.
    qreal y = headerHeight() + kStripSpacing;
    const qreal box = box_->contentHeight(width);
    // The box draws its border on its own edges: where its exact edges round to.
    frames.box = popover::snapped(QRectF(0, y, width, box));
    y += box;
    for (const auto& [reveal, frame] : {std::pair{promptReveal_, &frames.prompt}, std::pair{listReveal_, &frames.list}}) {
        // The spacing above each reveal scales with its progress, so a hidden one adds nothing and
        // one at half progress adds 3 pt.
        y += reveal->progress() * kStripSpacing;
        const qreal shown = reveal->shownHeight(width);
        // Whole, it holds all of its content; sliding, its edge cuts the content.
        const QRectF exact(0, y, width, shown);
        *frame = reveal->progress() >= 1 ? popover::holding(exact) : popover::snapped(exact);
        y += shown;
    }
    // A frame moved down onto a whole point keeps its whole height: the strip
    // reaches to its bottom, or its last row (a border) is cut off.
    frames.height = y;
    // The height is the larger of the exact sum and each non-empty frame's rounded bottom, for
    // example a sum of 120.3 with a last frame ending at 121 gives 121.
    for (const QRect& frame : {frames.box, frames.prompt, frames.list})
        if (!frame.isEmpty()) frames.height = std::max<qreal>(frames.height, frame.y() + frame.height());
    return frames;
}

qreal SensorsQuickStrip::contentHeight(qreal width) const {
    return frames(width).height;
}

bool SensorsQuickStrip::setListScrollsItself(bool scrolls) {
    return list_->setScrollsItself(scrolls);
}

qreal SensorsQuickStrip::heightBeyondListScrolling() const {
    // Extra height exists only while the list shows every row, scaled by how far the list is
    // revealed.
    return list_->scrollsItself() ? 0 : listReveal_->progress() * list_->everyRowExtra();
}

void SensorsQuickStrip::sync() {
    const L10n l10n = state_.l10n();
    const bool expanded = drafts_.showAllSensors();
    const QString count = state_.sensorCountText();
    toggle_->setLabel(expanded ? l10n.t(QStringLiteral("收起"), QStringLiteral("Less"))
                               : l10n.t(QStringLiteral("全部 ") + count + QStringLiteral(" 项"),
                                        QStringLiteral("All ") + count));
    toggle_->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                       KelvCapsulePill::SymbolSide::trailing);
    // Plain and lit share one look, so a selected toggle does not change colour.
    const KelvPillLook look{{}, secondaryColor(scheme()), {}, 0, kStripToggle.weight};
    toggle_->setLooks(look, look);
    toggle_->setAccent(state_.accentColor());
}

void SensorsQuickStrip::relayout() {
    const qreal w = width();
    const qreal header = headerHeight();
    const qreal toggleWidth = toggle_->sizeHint().width();
    // The toggle is right-aligned at its preferred width and centred vertically in the header.
    toggle_->setGeometry(popover::snapped(
        QRectF(w - toggleWidth, (header - kStripToggle.lineHeight()) / 2, toggleWidth, kStripToggle.lineHeight())));
    // The geometry comes from the same frames as contentHeight, so the layout and the reported
    // height agree.
    const Frames placed = frames(w);
    box_->setGeometry(placed.box);
    promptReveal_->setGeometry(placed.prompt);
    listReveal_->setGeometry(placed.list);
}

void SensorsQuickStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QString title = titleText();
    // The title is left-aligned in the header at its own text width, centred vertically.
    popover::drawLine(
        painter,
        QRectF(0, (headerHeight() - kStripTitle.lineHeight()) / 2, kStripTitle.width(title), kStripTitle.lineHeight()),
        title, kStripTitle, secondaryColor(scheme()));
}

}  // namespace kelvane
