#pragma once

#include <QSize>
#include <QWidget>

#include "shell/HostWindow.hpp"

namespace kelvane {

class AppState;

// The manager window scene: one top-level window titled "Kelvane" with the
// identifier "manager", fixed at 680 x 600 points, centred on its screen the
// first time it opens. Closing it (its close button, or the platform's
// close-window keys, Ctrl+W) hides it; the same window and content come
// back at the next opening. Showing and hiding it report its visibility to
// AppState. Views open it through WindowRouter, never directly.
class ManagerWindowHost final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{680, 600};

    ManagerWindowHost(AppState& state, const ContentFactory& content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    // Shows the window, centred on its screen at the first opening; an open
    // popup (the menu-bar panel) closes.
    void open();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    AppState& state_;
    QWidget* content_;
    bool placed_ = false;
};

}  // namespace kelvane
