/*
 * Builds the settings tab: the three section cards and the footer, stacked in one column inside a
 * frameless scroll area whose own scroll bars are turned off. A separate slim scroll bar, a direct
 * child of the tab, is the scroller that shows, and it is kept in step with the area's hidden
 * vertical bar both ways. The tab's background follows the surface on each look change, and the
 * bar's style sheet is rebuilt then and on palette changes.
 */
#include "manager/settings/SettingsTabView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "manager/settings/GeneralSettingsSection.hpp"
#include "manager/settings/HelperSafetySection.hpp"
#include "manager/settings/SettingsFooter.hpp"
#include "manager/settings/VersionUpdateSection.hpp"
#include "state/AppState.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

namespace kelvane {

namespace {

constexpr int kFooterPaddingH = 4;
constexpr int kFooterPaddingTop = 2;
// The indicator floats over the column's right padding, as the platform's
// overlay scrollers do, and takes no width from the cards.
constexpr int kIndicatorWidth = 10;

QString rgba(const QColor& color) {
    // Writes a colour for a style sheet with its alpha as a fraction to three places, so 0.32
    // opacity becomes 0.320.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

}  // namespace

SettingsTabView::SettingsTabView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), scroll_(new QScrollArea(this)), indicator_(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("settingsTab"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("settingsColumn"));
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    stack->setSpacing(kSpacing);
    general_ = new GeneralSettingsSection(state, column);
    helper_ = new HelperSafetySection(state, column);
    version_ = new VersionUpdateSection(state, column);
    footer_ = new SettingsFooter(state, column);
    stack->addWidget(general_);
    stack->addWidget(helper_);
    stack->addWidget(version_);
    // The footer gets its own row so it can carry a few points of padding beyond the column's.
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(kFooterPaddingH, kFooterPaddingTop, kFooterPaddingH, 0);
    footerRow->addWidget(footer_);
    stack->addLayout(footerRow);
    // The stretch keeps the cards at the top when the column is shorter than the view.
    stack->addStretch(1);

    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so the cards never scroll sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(column);
    // The cards stand on the tab's background.
    scroll_->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);

    // The indicator and the area's own (hidden) scroll bar move together.
    QScrollBar* bar = scroll_->verticalScrollBar();
    indicator_->setObjectName(QStringLiteral("settingsScrollIndicator"));
    connect(bar, &QScrollBar::rangeChanged, indicator_, [this](int minimum, int maximum) {
        indicator_->setRange(minimum, maximum);
        indicator_->setPageStep(scroll_->verticalScrollBar()->pageStep());
        // The indicator shows only when the content is taller than the view, which is when the
        // range is not empty.
        indicator_->setVisible(maximum > minimum);
    });
    connect(bar, &QScrollBar::valueChanged, indicator_, &QScrollBar::setValue);
    // Setting a scroll bar to the value it already has emits nothing, so this two-way link settles
    // after one round.
    connect(indicator_, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    indicator_->setVisible(false);

    connect(&state_, &AppState::lookChanged, this, &SettingsTabView::showSurface);
    showSurface();
}

QSize SettingsTabView::sizeHint() const {
    return kSize;
}

void SettingsTabView::showSurface() {
    // The surface's window colour and, on a pure surface, its appearance
    // for everything inside.
    kelvSurfaceBackground(*this, state_.surface());
    styleIndicator();
}

void SettingsTabView::styleIndicator() {
    const QColor knob = atOpacity(primaryColor(colorSchemeOf(*this)), 0.32);
    // A bar 10 wide with margins of 1 on the left and 3 on the right leaves a knob 6 wide, rounded
    // by a radius of 3.
    indicator_->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 3px 3px 3px 1px; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 32px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0px; border: none; background: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(kIndicatorWidth)
            .arg(rgba(knob)));
}

void SettingsTabView::placeIndicator() {
    indicator_->setGeometry(width() - kIndicatorWidth, 0, kIndicatorWidth, height());
    // Raised so it stays above the scroll area, which covers the whole tab.
    indicator_->raise();
}

void SettingsTabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scroll_->setGeometry(rect());
    // A resize changes the viewport height, and with it the page step that the knob's length is
    // drawn from.
    indicator_->setPageStep(scroll_->verticalScrollBar()->pageStep());
    placeIndicator();
}

void SettingsTabView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The knob's colour follows the appearance.
    if (event->type() == QEvent::PaletteChange) styleIndicator();
}

}  // namespace kelvane
