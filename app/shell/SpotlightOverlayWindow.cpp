#include "shell/SpotlightOverlayWindow.hpp"


namespace kelvane {

SpotlightOverlayWindow::SpotlightOverlayWindow(const ContentFactory& content, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint) {
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    // The tour closes through AppState only; its window never ends the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    content_ = fillWithContent(*this, content);
}

}  // namespace kelvane
