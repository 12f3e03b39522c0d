#include "shell/PopoverHost.hpp"

#include <algorithm>

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>

#include "state/AppState.hpp"

namespace kelvane {

namespace {

// The available area of the screen showing `point`, else of the primary
// screen; empty without any screen.
QRect availableGeometryAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

Qt::WindowFlags windowFlagsFor(PopoverHost::Presentation presentation) {
    return presentation == PopoverHost::Presentation::popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window;
}

// Moves [start, start + length) inside [low, high), or to low when it does not fit.
int keepInside(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

PopoverHost::PopoverHost(AppState& state, const ContentFactory& content, Presentation presentation, QWidget* parent)
    : QWidget(parent, windowFlagsFor(presentation)),
      state_(state),
      presentation_(presentation) {
    setWindowTitle(title);
    content_ = fillWithContent(*this, content);
    // The content decides the size; the panel follows its size hint.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void PopoverHost::setPresentation(Presentation presentation) {
    if (presentation == presentation_) return;
    presentation_ = presentation;
    // Hides the window, which reports the panel hidden.
    setWindowFlags(windowFlagsFor(presentation));
    anchor_ = QRect();
    iconGeometry_ = QRect();
}

QPoint PopoverHost::placement(const QRect& anchor, const QSize& size, const QRect& available, const QPoint& cursor) {
    const QRect from = anchor.isEmpty() ? QRect(cursor, QSize(1, 1)) : anchor;
    int x = from.center().x() + 1 - size.width() / 2;
    int y = from.bottom() + 1 + kGap;
    if (available.isEmpty()) return QPoint(x, y);
    const int availableBottom = available.top() + available.height();
    const int above = from.top() - kGap - size.height();
    if (y + size.height() > availableBottom && above >= available.top()) y = above;
    x = keepInside(x, size.width(), available.left(), available.left() + available.width());
    y = keepInside(y, size.height(), available.top(), availableBottom);
    return QPoint(x, y);
}

void PopoverHost::toggleUnder(const QRect& iconGeometry) {
    if (isVisible()) {
        close();
        return;
    }
    showUnder(iconGeometry);
}

void PopoverHost::showUnder(const QRect& iconGeometry) {
    iconGeometry_ = iconGeometry;
    layout()->activate();
    const QPoint cursor = QCursor::pos();
    anchor_ = iconGeometry.isEmpty() ? QRect(cursor, QSize(1, 1)) : iconGeometry;
    move(placement(anchor_, size(), availableGeometryAt(anchor_.center()), cursor));
    show();
    raise();
    activateWindow();
}

void PopoverHost::showAsWindow() {
    if (!placedAsWindow_) {
        placedAsWindow_ = true;
        centreOnPrimaryScreen(*this);
    }
    show();
    raise();
    activateWindow();
}

void PopoverHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_.setPopoverVisible(true);
}

void PopoverHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    state_.setPopoverVisible(false);
}

void PopoverHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (presentation_ == Presentation::popup && isVisible() && !anchor_.isEmpty())
        move(placement(anchor_, size(), availableGeometryAt(anchor_.center()), anchor_.center()));
}

void PopoverHost::mousePressEvent(QMouseEvent* event) {
    if (presentation_ == Presentation::popup) {
        // A press on the status item closes the open panel; passed on to the
        // item, it would open it again at once.
        const bool onStatusItem = iconGeometry_.contains(event->globalPosition().toPoint());
        setAttribute(Qt::WA_NoMouseReplay, onStatusItem);
    }
    QWidget::mousePressEvent(event);
}

}  // namespace kelvane
