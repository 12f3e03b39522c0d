#include "state/WindowRouter.hpp"

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace kelvane {

namespace {

constexpr const char* kIdentifierProperty = "kelvaneWindowIdentifier";

void activateAndRaise(QWidget& window) {
    window.raise();
    window.activateWindow();
}

}  // namespace

WindowRouter::WindowRouter(QObject* parent) : QObject(parent), bringForward_(activateAndRaise) {}

void WindowRouter::addScene(const QString& identifier, SceneOpener open) {
    scenes_[identifier] = std::move(open);
}

void WindowRouter::openWindow(const QString& identifier) {
    const auto scene = scenes_.find(identifier);
    if (scene == scenes_.end()) {
        qWarning("Kelvane: no window scene \"%s\"", qPrintable(identifier));
        return;
    }
    scene->second();
    // Each call brings the windows forward on its own, once shown.
    QTimer::singleShot(kBringForwardDelayMs, this, &WindowRouter::bringManagerWindowsForward);
}

void WindowRouter::setIdentifier(QWidget& window, const QString& identifier) {
    window.setProperty(kIdentifierProperty, identifier);
}

QString WindowRouter::identifier(const QWidget& window) {
    return window.property(kIdentifierProperty).toString();
}

void WindowRouter::bringManagerWindowsForward() {
    // Every match, in the application's window order; a hidden window has
    // nothing to bring forward.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        if (identifier(*window) == managerID || window->windowTitle() == managerTitle) bringForward_(*window);
    }
}

}  // namespace kelvane
