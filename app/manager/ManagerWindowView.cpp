#include "manager/ManagerWindowView.hpp"

#include <QVBoxLayout>

#include "manager/AllSensorsTabView.hpp"
#include "manager/CurveEditorView.hpp"
#include "theme/KelvDivider.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/ManagerTopBar.hpp"
#include "manager/settings/SettingsTabView.hpp"
#include "theme/KelvScrollArea.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

namespace kelvane {

ManagerWindowView::ManagerWindowView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), shownTab_(state.selectedWindowTab()) {
    setFixedWidth(kSize.width());
    setMaximumHeight(kSize.height());
    resize(kSize);
    // The window itself holds the keyboard focus until a control is clicked or
    // tabbed to, so no control shows a focus ring as the window opens; a click
    // on the background takes the focus back.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar_ = new ManagerTopBar(state_, this);
    column->addWidget(topBar_);
    column->addWidget(followingDivider(state_, &AppState::lookChanged, Qt::Horizontal, 0, this));
    scroll_ = new KelvScrollArea(this);
    scroll_->setObjectName(QStringLiteral("tabScroll"));
    scroll_->setFocusPolicy(Qt::NoFocus);
    page_ = new QWidget;
    // The tab's area in a window of the full size.
    page_->setMinimumHeight(kSize.height() - ManagerTopBar::kHeight - KelvDivider::kThickness);
    auto* pageColumn = new QVBoxLayout(page_);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    tabView_ = makeTabView(shownTab_);
    pageColumn->addWidget(tabView_);
    scroll_->setContent(page_);
    column->addWidget(scroll_, 1);

    applySurface();
    connect(&state_, &AppState::lookChanged, this, &ManagerWindowView::applySurface);
    connect(&state_, &AppState::selectedWindowTabChanged, this, &ManagerWindowView::showSelectedTab);
}

void ManagerWindowView::applySurface() {
    kelvSurfaceBackground(*this, state_.surface());
}

void ManagerWindowView::showSelectedTab() {
    // The signal fires on every assignment: the same tab keeps its view and state.
    if (state_.selectedWindowTab() == shownTab_) return;
    shownTab_ = state_.selectedWindowTab();
    QWidget* next = makeTabView(shownTab_);
    // The layout hands back the item that held the old view; it is ours to delete.
    delete page_->layout()->replaceWidget(tabView_, next);
    discardLater(tabView_);
    tabView_ = next;
    tabView_->show();
}

QWidget* ManagerWindowView::makeTabView(AppState::SettingsTab tab) {
    switch (tab) {
        case AppState::SettingsTab::curves: return new CurveEditorView(state_, page_);
        case AppState::SettingsTab::sensors: return new AllSensorsTabView(state_, page_);
        case AppState::SettingsTab::settings: return new SettingsTabView(state_, page_);
    }
    return new SettingsTabView(state_, page_);
}

}  // namespace kelvane
