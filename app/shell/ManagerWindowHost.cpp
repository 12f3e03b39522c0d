#include "shell/ManagerWindowHost.hpp"

#include <QApplication>
#include <QKeySequence>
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
    if (!placed_) {
        placed_ = true;
        centreOnPrimaryScreen(*this);
    }
    show();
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
