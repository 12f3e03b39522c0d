#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include "shell/HostWindow.hpp"

namespace kelvane {

class AppState;
class SpotlightOverlayWindow;

// The tour's window side. AppState decides when the tour opens (the
// first-run check 0.65 s after start, with the preview options; refused fan
// actions; the tour and replay buttons) and announces it; this controller
// follows:
// - presenting creates SpotlightOverlayWindow over the available area of
//   the screen under the mouse pointer, or moves and raises the open one;
// - while the tour is open, one application-wide event filter takes Escape
//   and completes the tour on the next turn of the event loop;
// - completing hides the window and deletes it later, so the tour's own
//   buttons may call AppState::completeOnboarding() from their handlers.
class TourWindowController final : public QObject {
    Q_OBJECT

public:
    // A screen's whole frame and the part of it windows may use.
    struct ScreenFrame {
        QRect frame;
        QRect available;
    };
    // Where the tour window goes when it opens or is presented again.
    using Placement = std::function<QRect()>;

    // The window used where there is no screen at all.
    static constexpr QRect kNoScreenRect{0, 0, 1440, 900};

    TourWindowController(AppState& state, ContentFactory content, QObject* parent = nullptr);
    ~TourWindowController() override;

    // The open tour's window, or null.
    SpotlightOverlayWindow* window() const { return window_.data(); }
    // The installed Escape filter, or null.
    QObject* escapeFilter() const { return escapeFilter_.data(); }

    // Replaces the screen choice (tests use a fake screen list).
    void setPlacement(Placement placement) { placement_ = std::move(placement); }

    // The available area of the first screen whose frame holds `cursor`,
    // else of the main screen, else of the first; kNoScreenRect with none.
    static QRect tourRectangle(const std::vector<ScreenFrame>& screens, std::optional<std::size_t> mainScreen,
                               const QPoint& cursor);
    // tourRectangle() for this machine's screens and mouse pointer.
    static QRect currentTourRectangle();

private:
    void present();
    void complete();

    AppState& state_;
    ContentFactory content_;
    Placement placement_;
    QPointer<SpotlightOverlayWindow> window_;
    QPointer<QObject> escapeFilter_;
};

}  // namespace kelvane
