#include "popover/MenuBarView.hpp"

#include <algorithm>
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
#include "theme/KelvScrollArea.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

namespace kelvane {

namespace {

constexpr MenuBarView::Metrics kClassic{MenuBarView::kClassicWidth, 10, 13, 10};
constexpr MenuBarView::Metrics kWide{MenuBarView::kWideWidth, 12, 14, 11};
constexpr qreal kSectionDividerHeight = 1;
// How many points the panel's height may move to land on whole device pixels.
constexpr int kWholePixelSearch = 4;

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
    scroll_ = new KelvScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sectionScroll"));
    // Tab goes from control to control, not to the area around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("sectionColumn"));
    scroll_->setContent(column_);
    // A section in the column asks for another height.
    column_->installEventFilter(this);
    header_ = new PopoverHeaderBar(state, openManager, this);
    emergency_ = new EmergencyBanner(state, column_);
    helperPrompt_ = new HelperPromptBanner(state, column_);
    coolingModes_ = new CoolingModeSection(state, openManager, column_);
    fans_ = new FanSpeedSection(state, *drafts_, column_);
    sensors_ = new SensorsQuickStrip(state, *drafts_, openManager, column_);
    error_ = new ErrorBanner(state, column_);
    footer_ = new PopoverFooterBar(state, this);

    // The draft follows the quick speed and the fans' range while no drag runs.
    connect(&state_, &AppState::quickConstantRPMChanged, drafts_, &PopoverDraftState::quickSpeedChanged);
    connect(&state_, &AppState::fansChanged, drafts_, &PopoverDraftState::safeRangeChanged);
    for (auto changed : {&AppState::emergencyActiveChanged, &AppState::helperRunningChanged,
                         &AppState::helperSilenceChanged, &AppState::hasNoFansChanged, &AppState::lastErrorChanged})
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
    // A daemon that runs but does not serve us is told in the error banner;
    // installing it again is no remedy. Nor is one asked for on a Mac
    // without fans, where it would set nothing.
    if (state_.offersHelperInstall()) shown.push_back(helperPrompt_);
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

int MenuBarView::panelHeight(qreal content) const {
    // Rounded as the sections' frames are, so the footer ends on the bottom edge.
    const int natural = static_cast<int>(std::lround(content));
    const int maximum = maximumHeight();
    const qreal ratio = devicePixelRatioF();
    const auto whole = [ratio](int points) {
        const qreal pixels = points * ratio;
        return std::abs(pixels - std::round(pixels)) < 1e-3;
    };
    const int height = std::min(natural, maximum);
    // A point or a few more; held to the maximum, fewer.
    for (int more = 0; more < kWholePixelSearch && height + more <= maximum; ++more)
        if (whole(height + more)) return height + more;
    if (natural > maximum)
        for (int fewer = 1; fewer < kWholePixelSearch && height - fewer > 0; ++fewer)
            if (whole(height - fewer)) return height - fewer;
    return height;
}

QSize MenuBarView::sizeHint() const {
    return {metricsFor(state_.menuBarLayoutStyle()).width, panelHeight(contentHeight())};
}

void MenuBarView::relayout() {
    if (relayingOut_) return;
    relayingOut_ = true;
    Placement placement = place();
    // One scroll: where the panel scrolls its sections, the sensor list shows
    // every reading rather than scrolling inside it. Whether the panel
    // scrolls is judged with the list scrolling itself.
    const qreal listScrolling = placement.height - sensors_->heightBeyondListScrolling();
    if (sensors_->setListScrollsItself(std::lround(listScrolling) <= maximumHeight())) placement = place();
    // The divider and the footer keep to the bottom edge: lower where the
    // height was rounded up to whole pixels, higher where the sections scroll.
    const int shift = panelHeight(placement.height) - static_cast<int>(std::lround(placement.height));
    dividerTop_ = placement.dividerTop + shift;
    for (PopoverSection* section : {static_cast<PopoverSection*>(emergency_), static_cast<PopoverSection*>(helperPrompt_),
                                    static_cast<PopoverSection*>(error_)}) {
        const bool shown = std::any_of(placement.sections.begin(), placement.sections.end(),
                                       [section](const auto& entry) { return entry.first == section; });
        section->setVisible(shown);
    }
    // The header and footer centre their children on their own height and
    // meet the window's edges; between them the column's sections, which
    // hold children placed on whole points, in the scroll area.
    const QRect header = popover::snapped(placement.sections.front().second);
    header_->setGeometry(header);
    footer_->setGeometry(popover::snapped(placement.sections.back().second).translated(0, shift));
    const int columnTop = header.bottom() + 1;
    const int viewHeight = std::max(0, static_cast<int>(std::lround(placement.dividerTop)) + shift - columnTop);
    scroll_->setGeometry(0, columnTop, header.width(), viewHeight);
    column_->setFixedHeight(std::max(viewHeight, static_cast<int>(std::lround(placement.dividerTop)) - columnTop));
    for (const auto& [section, frame] : placement.sections) {
        if (section == header_ || section == footer_) continue;
        section->setGeometry(popover::holding(frame).translated(0, -columnTop));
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
    // The header or the footer asks for another height.
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::event(event);
}

bool MenuBarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == column_ && event->type() == QEvent::LayoutRequest) {
        relayout();
        return true;
    }
    return QWidget::eventFilter(watched, event);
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
