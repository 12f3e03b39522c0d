/*
 * Shows the panel either as a frameless Qt popup under the status item or as an ordinary window,
 * switching between them by changing the window flags and discarding the native window. For a
 * popup, showUnder picks translucency from the compositing probe and caps the content's height
 * with room(). placement() then finds the panel's spot, and moveTo() shifts the window back by the
 * shadow margins so that the panel itself, not the window, lands there. A PopoverOutline child
 * laid over the content draws the hairline and, when translucent, repaints the shadow into the
 * rounded-off corners; updateOutline reruns on resize, translucency and look changes. Show and
 * hide events push the visibility to AppState.
 */
#include "shell/PopoverHost.hpp"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "shell/PopoverOutline.hpp"
#include "shell/WindowCompositing.hpp"
#include "state/AppState.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/SoftShadow.hpp"

namespace kelvane {

namespace {

Qt::WindowFlags windowFlagsFor(PopoverHost::Presentation presentation) {
    // The popup takes Qt's popup behaviour, including closing on a press outside it; the window
    // presentation gets a normal managed frame.
    return presentation == PopoverHost::Presentation::popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window;
}

// Whether the panel's surface is dark: its shadow is deeper and its hairline light.
bool darkSurface(const AppState& state) {
    // pureBlack is always dark; system follows the system's colour scheme; any other surface
    // counts as light.
    const AppearanceSurface surface = state.surface();
    return surface == AppearanceSurface::pureBlack ||
           (surface == AppearanceSurface::system && systemColorScheme() == ColorScheme::dark);
}

}  // namespace

PopoverHost::PopoverHost(AppState& state, const ContentFactory& content, Presentation presentation, QWidget* parent)
    : QWidget(parent, windowFlagsFor(presentation)),
      state_(state),
      presentation_(presentation),
      compositing_(WindowCompositing::active) {
    setWindowTitle(title);
    content_ = fillWithContent(*this, content);
    // The content decides the size; the panel follows its size hint.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // It is created after the content so it stacks above it; updateOutline also raises it.
    outline_ = new PopoverOutline(this);
    outline_->setVisible(presentation == Presentation::popup);
    updateOutline();
    // The shadow and the hairline are darker or lighter with the surface.
    connect(&state_, &AppState::lookChanged, this, [this] {
        updateOutline();
        update();
    });
}

QMargins PopoverHost::shadowMargins() {
    // With shadow margin m and a downward offset of 6, the top gets m−6 (never below 0), the
    // bottom m+6 and each side m, because the shadow falls downward.
    const int margin = static_cast<int>(std::ceil(SoftShadow::margin(kShadowBlur)));
    const int down = static_cast<int>(std::ceil(kShadowOffset.y()));
    return QMargins(margin, std::max(0, margin - down), margin, margin + down);
}

QMargins PopoverHost::shadowReach() {
    // Blur 14 and offset (0, 6) give left 14, top 8, right 14, bottom 20.
    const auto reach = [](qreal offset) { return static_cast<int>(std::ceil(kShadowBlur + offset)); };
    return QMargins(reach(-kShadowOffset.x()), reach(-kShadowOffset.y()), reach(kShadowOffset.x()),
                    reach(kShadowOffset.y()));
}

QRect PopoverHost::panelAreaAt(const QPoint& point) const {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Without any screen the result is empty, which placement and room treat as having no bounds.
    if (!screen) return {};
    // The intersection means that at each edge the larger inset wins: either the work area's inset
    // (a desktop bar, say) or the shadow's reach from the screen's edge.
    return screen->availableGeometry() & screen->geometry().marginsRemoved(translucent_ ? shadowReach() : QMargins());
}

QRect PopoverHost::panelGeometry() const {
    return geometry().marginsRemoved(margins());
}

void PopoverHost::setTranslucent(bool translucent) {
    // The guard also avoids destroying the native window when nothing changes.
    if (translucent == translucent_) return;
    translucent_ = translucent;
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    // The layout's margins are the shadow's room, so the content sits inset and the shadow has
    // space around it.
    layout()->setContentsMargins(margins());
    remakeNativeWindow();
    updateOutline();
}

void PopoverHost::remakeNativeWindow() {
    // Without a native window there is nothing to drop; the next show creates one either way.
    if (!windowHandle()) return;
    hide();
    destroy();
}

void PopoverHost::updateOutline() {
    const bool popup = presentation_ == Presentation::popup;
    outline_->setVisible(popup);
    if (!popup) return;
    // The outline covers exactly the content's geometry: the panel without the shadow's room.
    const QRect panel = content_->geometry();
    outline_->setGeometry(panel);
    outline_->raise();
    const bool dark = darkSurface(state_);
    // The hairline is white at 16 % on a dark surface and black at 16 % on a light one.
    const QColor edge = atOpacity(dark ? Qt::white : Qt::black, 0.16);
    if (!translucent_) {
        outline_->setLook(false, QImage(), QPointF(), edge);
        return;
    }
    const qreal blur = SoftShadow::margin(kShadowBlur);
    const QImage shadow = SoftShadow::image(panel.size(), PopoverOutline::kCornerRadius, kShadowBlur,
                                            atOpacity(Qt::black, dark ? 0.5 : 0.22), devicePixelRatioF());
    // The shadow image reaches the blur margin b beyond the panel on every side, so relative to
    // the outline its origin is the offset less b, that is (−b, 6−b).
    outline_->setLook(true, shadow, kShadowOffset - QPointF(blur, blur), edge);
}

void PopoverHost::paintEvent(QPaintEvent*) {
    // When opaque, the content fills the window and there is no shadow to draw.
    if (!translucent_) return;
    // The shadow the outline's corners show again; the content covers the rest.
    QPainter painter(this);
    const bool dark = darkSurface(state_);
    SoftShadow::paint(painter, QRectF(content_->geometry()), PopoverOutline::kCornerRadius, kShadowBlur,
                      atOpacity(Qt::black, dark ? 0.5 : 0.22), kShadowOffset);
}

void PopoverHost::setPresentation(Presentation presentation) {
    if (presentation == presentation_) return;
    // The window's place, kept for when it comes back.
    if (presentation_ == Presentation::window && placedAsWindow_) windowPlace_ = geometry().topLeft();
    presentation_ = presentation;
    // Hides the window, which reports the panel hidden.
    if (presentation == Presentation::window) setTranslucent(false);
    setWindowFlags(windowFlagsFor(presentation));
    remakeNativeWindow();
    // Clearing the anchor stops resizeEvent from moving a panel that is no longer hanging under
    // the item.
    anchor_ = QRect();
    iconGeometry_ = QRect();
    updateOutline();
}

QPoint PopoverHost::placement(const QRect& anchor, const QSize& size, const QRect& available, const QPoint& cursor) {
    // When the tray reports no item, a 1×1 rect at the pointer stands in for the item.
    const QRect from = anchor.isEmpty() ? QRect(cursor, QSize(1, 1)) : anchor;
    // An item spanning x 100 to 119 has center().x() 109. Adding 1 gives 110, so a 300-wide panel
    // starts at x −40 before it is kept inside the area. An item with top 0 and height 22 has
    // bottom 21, so y is 21 + 1 + 4 = 26.
    const int x = from.center().x() + 1 - size.width() / 2;
    int y = from.bottom() + 1 + kGap;
    if (available.isEmpty()) return QPoint(x, y);
    // QRect::bottom() is top + height − 1, so this is the first row past the area.
    const int availableBottom = available.top() + available.height();
    const int above = from.top() - kGap - size.height();
    // The panel flips above only when it overflows below and fits above; otherwise it stays below
    // and keptInside pushes it up.
    if (y + size.height() > availableBottom && above >= available.top()) y = above;
    return keptInside(QRect(QPoint(x, y), size), available).topLeft();
}

void PopoverHost::toggleUnder(const QRect& iconGeometry) {
    if (isVisible()) {
        close();
        return;
    }
    showUnder(iconGeometry);
}

void PopoverHost::moveTo(const QRect& anchor, const QPoint& cursor) {
    // The window's size less the margins is the panel. placement gives the panel's top-left, and
    // subtracting the left and top margins places the window.
    const QSize panel = size().shrunkBy(margins());
    move(placement(anchor, panel, panelAreaAt(anchor.center()), cursor) -
         QPoint(margins().left(), margins().top()));
}

int PopoverHost::room(const QRect& anchor, const QRect& available) {
    if (available.isEmpty()) return QWIDGETSIZE_MAX;
    const int below = available.top() + available.height() - (anchor.bottom() + 1 + kGap);
    const int above = anchor.top() - kGap - available.top();
    // With the area at top 0 and height 1000 and the item's bottom at 21: below = 1000 − 26 = 974,
    // above = −4, so the room is 974. The clamp keeps the result between 0 and the area's height.
    return std::clamp(std::max(below, above), 0, available.height());
}

void PopoverHost::showUnder(const QRect& iconGeometry) {
    iconGeometry_ = iconGeometry;
    // An unset probe means not translucent.
    if (presentation_ == Presentation::popup) setTranslucent(compositing_ && compositing_());
    const QPoint cursor = QCursor::pos();
    anchor_ = iconGeometry.isEmpty() ? QRect(cursor, QSize(1, 1)) : iconGeometry;
    // Taller than the screen's room, the panel's sections scroll.
    content_->setMaximumHeight(room(anchor_, panelAreaAt(anchor_.center())));
    // Activating the layout applies the new maximum height now, so moveTo reads the size the panel
    // will really have.
    layout()->activate();
    moveTo(anchor_, cursor);
    show();
    raise();
    // Activating the window gives the panel keyboard focus as it opens.
    activateWindow();
}

void PopoverHost::showAsWindow() {
    // The window with its frame (known once it has been shown) stays within the screen's height.
    const QScreen* screen = placedAsWindow_ ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        content_->setMaximumHeight(
            std::max(0, screen->availableGeometry().height() - (frameGeometry().height() - height())));
    if (!placedAsWindow_) {
        placedAsWindow_ = true;
        centreOnPrimaryScreen(*this);
    } else if (windowPlace_) {
        // Where it was before it hung under the item (its frame not counted:
        // the new native window has none yet).
        setGeometry(QRect(*windowPlace_, size()));
        windowPlace_.reset();
    }
    show();
    raise();
    activateWindow();
}

void PopoverHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // AppState follows actual showing and hiding, including when Qt closes the popup by itself.
    state_.setPopoverVisible(true);
}

void PopoverHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    state_.setPopoverVisible(false);
}

void PopoverHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateOutline();
    // anchor_ is set whenever the panel opens under the item, so its centre only fills moveTo's
    // pointer argument, which placement ignores when the anchor is not empty.
    if (presentation_ == Presentation::popup && isVisible() && !anchor_.isEmpty()) moveTo(anchor_, anchor_.center());
}

void PopoverHost::mousePressEvent(QMouseEvent* event) {
    if (presentation_ == Presentation::popup) {
        // A press on the status item closes the open panel; passed on to the
        // item, it would open it again at once.
        const QPoint at = event->globalPosition().toPoint();
        const bool onStatusItem = iconGeometry_.contains(at);
        // With WA_NoMouseReplay set, Qt does not pass on the press that closes the popup to the
        // item underneath.
        setAttribute(Qt::WA_NoMouseReplay, onStatusItem);
        // The shadow is outside the panel: a press there closes it, as one
        // beyond the window does.
        if (rect().contains(event->position().toPoint()) && !panelGeometry().contains(at)) {
            close();
            return;
        }
    }
    // All other presses, inside the panel or in the window presentation, get the default handling.
    QWidget::mousePressEvent(event);
}

}  // namespace kelvane
