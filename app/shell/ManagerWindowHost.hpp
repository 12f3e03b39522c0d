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
//
// Where the screen's work area is too short for the window and its frame
// (a scaled laptop screen), it opens shorter, frame and all inside the work
// area, and its content scrolls. The frame's size is known only once the
// window shows: the first opening fits the window again then.
class ManagerWindowHost final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{680, 600};
    // Shorter than this it does not get, whatever the screen.
    static constexpr int kMinimumHeight = 200;

    ManagerWindowHost(AppState& state, const ContentFactory& content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    // Shows the window, centred on its screen at the first opening and
    // restored when it was minimised; an open popup (the menu-bar panel) closes.
    void open();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The height that fits the work area with the frame known now, and the
    // frame moved inside the work area.
    void fitIntoScreen();

    AppState& state_;
    QWidget* content_;
    bool placed_ = false;
    // The first opening waits for the window to show with its frame.
    bool fitWhenExposed_ = false;
};

}  // namespace kelvane
