#include "popover/MenuBarView.hpp"

#include <cmath>

#include <QEvent>
#include <QLayout>
#include <QPainter>

#include "popover/CoolingModeSection.hpp"
#include "popover/EmergencyBanner.hpp"
#include "popover/ErrorBanner.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/HelperPromptBanner.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverFooterBar.hpp"
#include "popover/PopoverHeaderBar.hpp"
#include "popover/SensorsQuickStrip.hpp"
#include "state/WindowRouter.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

namespace kelvane {

namespace {

constexpr MenuBarView::Metrics kClassic{MenuBarView::kClassicWidth, 10, 13, 10};
constexpr MenuBarView::Metrics kWide{MenuBarView::kWideWidth, 12, 14, 11};
constexpr qreal kSectionDividerHeight = 1;

}  // namespace

// Where everything goes at the panel's width.
struct MenuBarView::Placement {
    std::vector<std::pair<PopoverSection*, QRectF>> sections;  // the column's, header and footer included
    qreal dividerTop = 0;
    qreal height = 0;
};

const MenuBarView::Metrics& MenuBarView::metricsFor(MenuBarLayoutStyle style) {
    return style == MenuBarLayoutStyle::classic ? kClassic : kWide;
}

MenuBarView::MenuBarView(AppState& state, WindowRouter& router, QWidget* parent)
    : QWidget(parent), state_(state), router_(router), drafts_(new PopoverDraftState(state, this)) {
    setObjectName(QStringLiteral("MenuBarView"));
    // The panel itself takes the focus when its window opens, as the
    // platform's panel does: no control shows a focus ring until Tab is used.
    setFocusPolicy(Qt::StrongFocus);
    const auto openManager = [this](AppState::SettingsTab tab) { openManagerWindow(tab); };
    header_ = new PopoverHeaderBar(state, openManager, this);
    emergency_ = new EmergencyBanner(state, this);
    helperPrompt_ = new HelperPromptBanner(state, this);
    coolingModes_ = new CoolingModeSection(state, openManager, this);
    fans_ = new FanSpeedSection(state, *drafts_, this);
    sensors_ = new SensorsQuickStrip(state, *drafts_, openManager, this);
    error_ = new ErrorBanner(state, this);
    footer_ = new PopoverFooterBar(state, this);

    // The draft follows the quick speed and the fans' range while no drag runs.
    connect(&state_, &AppState::quickConstantRPMChanged, drafts_, &PopoverDraftState::quickSpeedChanged);
    connect(&state_, &AppState::fansChanged, drafts_, &PopoverDraftState::safeRangeChanged);
    for (auto changed : {&AppState::emergencyActiveChanged, &AppState::helperRunningChanged,
                         &AppState::lastErrorChanged})
        connect(&state_, changed, this, &MenuBarView::relayout);
    connect(&state_, &AppState::menuBarLayoutStyleChanged, this, &MenuBarView::applyWidth);
    connect(&state_, &AppState::lookChanged, this, &MenuBarView::applySurface);
    applySurface();
    applyWidth();
}

MenuBarView::~MenuBarView() = default;

bool MenuBarView::isClassicLayout() const {
    return state_.menuBarLayoutStyle() == MenuBarLayoutStyle::classic;
}

std::vector<PopoverSection*> MenuBarView::shownSections() const {
    std::vector<PopoverSection*> shown;
    if (state_.emergencyActive()) shown.push_back(emergency_);
    if (!state_.helperRunning()) shown.push_back(helperPrompt_);
    shown.push_back(coolingModes_);
    shown.push_back(fans_);
    shown.push_back(sensors_);
    if (state_.lastError() && !state_.lastError()->isEmpty()) shown.push_back(error_);
    return shown;
}

MenuBarView::Placement MenuBarView::place() const {
    const Metrics& m = metricsFor(state_.menuBarLayoutStyle());
    const qreal width = m.width;
    Placement placement;
    qreal y = 0;
    const qreal headerHeight = header_->contentHeight(width);
    placement.sections.emplace_back(header_, QRectF(0, 0, width, headerHeight));
    y = headerHeight + m.paddingV;
    const qreal inner = width - 2 * m.paddingH;
    bool first = true;
    for (PopoverSection* section : shownSections()) {
        if (!first) y += m.spacing;
        first = false;
        const qreal height = section->contentHeight(inner);
        placement.sections.emplace_back(section, QRectF(m.paddingH, y, inner, height));
        y += height;
    }
    y += m.paddingV;
    placement.dividerTop = y;
    y += kSectionDividerHeight;
    const qreal footerHeight = footer_->contentHeight(width);
    placement.sections.emplace_back(footer_, QRectF(0, y, width, footerHeight));
    placement.height = y + footerHeight;
    return placement;
}

qreal MenuBarView::contentHeight() const {
    return place().height;
}

QSize MenuBarView::sizeHint() const {
    // Rounded as the sections' frames are, so the footer ends on the bottom edge.
    return {metricsFor(state_.menuBarLayoutStyle()).width, static_cast<int>(std::lround(contentHeight()))};
}

void MenuBarView::relayout() {
    if (relayingOut_) return;
    relayingOut_ = true;
    const Placement placement = place();
    dividerTop_ = placement.dividerTop;
    for (PopoverSection* section : {static_cast<PopoverSection*>(emergency_), static_cast<PopoverSection*>(helperPrompt_),
                                    static_cast<PopoverSection*>(error_)}) {
        const bool shown = std::any_of(placement.sections.begin(), placement.sections.end(),
                                       [section](const auto& entry) { return entry.first == section; });
        section->setVisible(shown);
    }
    // The column's sections hold children placed on whole points; the header
    // and footer centre theirs on their own height and meet the window's edges.
    for (const auto& [section, frame] : placement.sections) {
        const bool edge = section == header_ || section == footer_;
        section->setGeometry(edge ? popover::snapped(frame) : popover::holding(frame));
    }
    update();
    // The window holding the panel takes its new size.
    const QSize wanted = sizeHint();
    if (wanted != size()) {
        if (parentWidget() && parentWidget()->layout()) updateGeometry();
        else resize(wanted);
    }
    relayingOut_ = false;
}

void MenuBarView::applyWidth() {
    setFixedWidth(metricsFor(state_.menuBarLayoutStyle()).width);
    relayout();
    updateGeometry();
}

void MenuBarView::applySurface() {
    kelvSurfaceBackground(*this, state_.surface());
    update();
}

void MenuBarView::openManagerWindow(AppState::SettingsTab tab) {
    state_.setSelectedWindowTab(tab);
    router_.openWindow(WindowRouter::managerID);
}

bool MenuBarView::event(QEvent* event) {
    // A section asks for another height.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::event(event);
}

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_.setPopoverVisible(true);
    drafts_->seedFromQuickSpeed();
    relayout();
    setFocus(Qt::PopupFocusReason);
}

void MenuBarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A drag whose release went elsewhere ends here, applying nothing.
    drafts_->cancelDrags();
    state_.setPopoverVisible(false);
}

void MenuBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void MenuBarView::paintEvent(QPaintEvent*) {
    // The divider stays where the last layout put it: laying the panel out
    // again for each paint would cost more than the paint itself.
    QPainter painter(this);
    const ColorScheme system = colorSchemeOf(*this);
    painter.fillRect(QRectF(0, dividerTop_, width(), kSectionDividerHeight), state_.surface().dividerColor(system));
}

}  // namespace kelvane
