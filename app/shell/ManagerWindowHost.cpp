#include "shell/ManagerWindowHost.hpp"

#include <algorithm>

#include <QApplication>
#include <QKeySequence>
#include <QScreen>
#include <QWindow>
#include <QShortcut>

#include "state/AppState.hpp"
#include "state/WindowRouter.hpp"

namespace kelvane {

ManagerWindowHost::ManagerWindowHost(AppState& state, const ContentFactory& content, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
    setWindowTitle(WindowRouter::managerTitle);
    WindowRouter::setIdentifier(*this, WindowRouter::managerID);
    setFixedSize(kSize);
    // Closing keeps the window for the next opening; it never ends the application.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    content_ = fillWithContent(*this, content);
    // The platform's close-window keys (Ctrl+W) hide it, as its close button does.
    auto* closeKeys = new QShortcut(QKeySequence::Close, this);
    closeKeys->setContext(Qt::WindowShortcut);
    connect(closeKeys, &QShortcut::activated, this, &QWidget::close);
}

void ManagerWindowHost::open() {
    // The window comes forward: an open popup (the menu-bar panel whose
    // button opened it) closes, as the platform's transient panel does.
    // Showing a new window closed it; an open window raised in front of it
    // did not, and the next click into the window went to closing it.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close()) break;
    const bool first = !placed_;
    if (first) {
        placed_ = true;
        centreOnPrimaryScreen(*this);
        fitIntoScreen();
    }
    show();
    // Minimised, it is still shown: it comes back as it was, for the
    // router to raise and activate.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (first) {
        fitIntoScreen();
        fitWhenExposed_ = true;
        if (QWindow* window = windowHandle()) window->installEventFilter(this);
    }
}

void ManagerWindowHost::fitIntoScreen() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect client = geometry();
    const QRect outer = frameGeometry();
    const int frameHeight = outer.height() - client.height();
    setFixedHeight(std::clamp(available.height() - frameHeight, kMinimumHeight, kSize.height()));
    // The frame, title bar first, inside the work area.
    const QRect frame = keptInside(QRect(outer.topLeft(), QSize(outer.width(), height() + frameHeight)), available);
    const QRect placed(client.topLeft() + (frame.topLeft() - outer.topLeft()), size());
    if (placed != geometry()) setGeometry(placed);
}

bool ManagerWindowHost::eventFilter(QObject* watched, QEvent* event) {
    if (fitWhenExposed_ && watched == windowHandle() && event->type() == QEvent::Expose) {
        fitWhenExposed_ = false;
        watched->removeEventFilter(this);
        fitIntoScreen();
    }
    return QWidget::eventFilter(watched, event);
}

void ManagerWindowHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_.setManagerWindowVisible(true);
}

void ManagerWindowHost::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    state_.setManagerWindowVisible(false);
}

}  // namespace kelvane
