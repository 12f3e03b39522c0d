#pragma once

#include <QSize>
#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

class KelvScrollArea;
class ManagerTopBar;

// The content of the manager window, 680 x 600 on the surface's background:
// the top bar, a divider, and the selected tab's view below. Only the
// selected tab's view exists: choosing another tab discards it with its own
// state, and a tab shown again starts afresh. The window around it
// (ManagerWindowHost) reports its visibility to AppState.
//
// Its width is fixed. Where a screen is too short for the whole window it
// may be made shorter: the tab keeps its own size and scrolls under the top bar.
class ManagerWindowView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{680, 600};

    explicit ManagerWindowView(AppState& state, QWidget* parent = nullptr);

    QSize sizeHint() const override { return kSize; }

    ManagerTopBar* topBar() const { return topBar_; }
    // The view of the tab shown now.
    QWidget* tabView() const { return tabView_; }
    AppState::SettingsTab shownTab() const { return shownTab_; }
    // Where the tab scrolls when the view is shorter than its size.
    KelvScrollArea* tabScroll() const { return scroll_; }

private:
    void showSelectedTab();
    QWidget* makeTabView(AppState::SettingsTab tab);
    void applySurface();

    AppState& state_;
    ManagerTopBar* topBar_;
    KelvScrollArea* scroll_;
    // Holds the tab's view at the tab's full height, inside the scroll area.
    QWidget* page_;
    QWidget* tabView_ = nullptr;
    AppState::SettingsTab shownTab_;
};

}  // namespace kelvane
