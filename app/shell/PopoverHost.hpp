#pragma once

#include <functional>
#include <optional>

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "shell/HostWindow.hpp"

namespace kelvane {

class AppState;
class PopoverOutline;

// The menu-bar panel that holds the popover's content view. As a popup it
// opens just under the status item, kept inside the screen's available
// area, and closes on a click outside it and on Escape, as the platform's
// panel does. While no system tray exists it is an ordinary window instead,
// so the application stays usable.
//
// Its size is the content's size hint, its height held to the screen's
// room (the content then scrolls its middle). As a popup where the desktop
// composites windows it is a translucent window a little larger than the
// panel: the panel has rounded corners, a hairline outline and a soft
// shadow around it, kept far enough from the screen's edges for the shadow
// to show (shadowReach()), and a press on the shadow counts as one outside. Where
// nothing composites, the panel is square with a hairline outline, so its
// edge shows on a light desktop too. Showing and hiding it report the
// popover's visibility to AppState.
class PopoverHost final : public QWidget {
    Q_OBJECT

public:
    enum class Presentation { popup, window };

    static inline const QString title = QStringLiteral("Kelvane Panel");
    // Points between the status item and the panel.
    static constexpr int kGap = 4;
    static constexpr qreal kShadowBlur = 14;
    static constexpr QPointF kShadowOffset{0, 6};
    // The window's room around the panel for its shadow, where the window is translucent.
    static QMargins shadowMargins();
    // How far the shadow shows around the panel (its blur radius, moved by
    // its offset; further out it has faded below 3 % of its strength): what
    // a translucent panel keeps between itself and the screen's edges.
    static QMargins shadowReach();

    PopoverHost(AppState& state, const ContentFactory& content, Presentation presentation, QWidget* parent = nullptr);

    Presentation presentation() const { return presentation_; }
    // The panel itself (global coordinates): the window less its shadow's room.
    QRect panelGeometry() const;
    // Whether it shows as a translucent popup with rounded corners and a shadow.
    bool translucent() const { return translucent_; }
    // Replaces how the host learns whether the desktop composites (tests).
    void setCompositingProbe(std::function<bool()> probe) { compositing_ = std::move(probe); }
    // Turns the panel into the other kind of window (a tray came or went);
    // an open panel closes.
    void setPresentation(Presentation presentation);
    QWidget* content() const { return content_; }

    // Opens the panel under the status item at `iconGeometry` (global; empty
    // where the tray tells none: near the mouse pointer). While open, a
    // click on the item closes it.
    void toggleUnder(const QRect& iconGeometry);
    void showUnder(const QRect& iconGeometry);
    // Shows the panel as an ordinary window, centred on the primary screen
    // the first time.
    void showAsWindow();

    // Where a panel of `size` goes: centred under `anchor`, or above it when
    // the space below is too small, and kept inside `available` (not
    // clamped when that is empty). An empty `anchor` stands for `cursor`.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available, const QPoint& cursor);
    // The tallest panel that fits under `anchor` (or above it) inside
    // `available`; no limit when that is empty.
    static int room(const QRect& anchor, const QRect& available);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The content grows or shrinks while open (a banner, the other layout):
    // the panel stays under its item and on the screen.
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Follows the desktop's compositing before the popup shows.
    void setTranslucent(bool translucent);
    // Qt keeps a window's native window through a change of its flags or of
    // its translucency (a managed window would serve as the popup), and keeps
    // the backing store made for the first native window's visual even where
    // it makes one anew (a close does): both go, and the next show makes them
    // for what the panel is then.
    void remakeNativeWindow();
    void updateOutline();
    QMargins margins() const { return translucent_ ? shadowMargins() : QMargins(); }
    // Where the panel may go on the screen showing `point` (else the primary
    // screen): its available area, and where translucent, the shadow's reach
    // from the screen's edges. Empty without any screen.
    QRect panelAreaAt(const QPoint& point) const;
    void moveTo(const QRect& anchor, const QPoint& cursor);

    AppState& state_;
    Presentation presentation_;
    QWidget* content_;
    PopoverOutline* outline_;
    std::function<bool()> compositing_;
    bool translucent_ = false;
    QRect iconGeometry_;
    // Where the open panel hangs from: the item, or the pointer where the tray tells no item.
    QRect anchor_;
    bool placedAsWindow_ = false;
    // The window's place while the panel hangs under the item.
    std::optional<QPoint> windowPlace_;
};

}  // namespace kelvane
