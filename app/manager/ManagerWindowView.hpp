#pragma once

#include <QSize>
#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

class ManagerTopBar;

// The content of the manager window, fixed at 680 x 600 on the surface's
// background: the top bar, a divider, and the selected tab's view below.
// Only the selected tab's view exists: choosing another tab discards it with
// its own state, and a tab shown again starts afresh. The window around it
// (ManagerWindowHost) reports its visibility to AppState.
class ManagerWindowView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{680, 600};

    explicit ManagerWindowView(AppState& state, QWidget* parent = nullptr);

    ManagerTopBar* topBar() const { return topBar_; }
    // The view of the tab shown now.
    QWidget* tabView() const { return tabView_; }
    AppState::SettingsTab shownTab() const { return shownTab_; }

private:
    void showSelectedTab();
    QWidget* makeTabView(AppState::SettingsTab tab);
    void applySurface();

    AppState& state_;
    ManagerTopBar* topBar_;
    QWidget* tabView_ = nullptr;
    AppState::SettingsTab shownTab_;
};

}  // namespace kelvane
