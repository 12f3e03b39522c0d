#include "manager/ManagerWindowView.hpp"

#include <QVBoxLayout>

#include "manager/AllSensorsTabView.hpp"
#include "manager/CurveEditorView.hpp"
#include "theme/KelvDivider.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/ManagerTopBar.hpp"
#include "manager/settings/SettingsTabView.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

namespace kelvane {

ManagerWindowView::ManagerWindowView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), shownTab_(state.selectedWindowTab()) {
    setFixedSize(kSize);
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
    tabView_ = makeTabView(shownTab_);
    column->addWidget(tabView_, 1);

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
    delete static_cast<QVBoxLayout*>(layout())->replaceWidget(tabView_, next);
    discardLater(tabView_);
    tabView_ = next;
    tabView_->show();
}

QWidget* ManagerWindowView::makeTabView(AppState::SettingsTab tab) {
    switch (tab) {
        case AppState::SettingsTab::curves: return new CurveEditorView(state_, this);
        case AppState::SettingsTab::sensors: return new AllSensorsTabView(state_, this);
        case AppState::SettingsTab::settings: return new SettingsTabView(state_, this);
    }
    return new SettingsTabView(state_, this);
}

}  // namespace kelvane
