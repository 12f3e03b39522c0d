#include "shell/MenuBarStatusItem.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include "shell/MenuBarStatusLabel.hpp"
#include "state/MenuBarLabelState.hpp"
#include "theme/ColorScheme.hpp"

namespace kelvane {

MenuBarStatusItem::MenuBarStatusItem(MenuBarLabelState& status, QObject* parent)
    : QObject(parent), label_(std::make_unique<MenuBarStatusLabel>(status)), trayIcon_(new QSystemTrayIcon(this)) {
    connect(label_.get(), &MenuBarStatusLabel::contentChanged, this, &MenuBarStatusItem::redraw);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit clicked();
        if (reason == QSystemTrayIcon::DoubleClick) emit doubleClicked();
    });
    redraw();
}

MenuBarStatusItem::~MenuBarStatusItem() = default;

void MenuBarStatusItem::show() {
    trayIcon_->show();
}

QRect MenuBarStatusItem::geometry() const {
    return trayIcon_->geometry();
}

void MenuBarStatusItem::redraw() {
    // The tray tells no colour of its own: draw in the text colour of the
    // system's appearance, as the menu bar does.
    label_->setForegroundColor(primaryColor(systemColorScheme()));
    const QRect slot = trayIcon_->geometry();
    const qreal height = slot.height() > 0 ? slot.height() : MenuBarStatusLabel::kBarHeight;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    trayIcon_->setIcon(QIcon(label_->renderPixmap(height, ratio)));
    trayIcon_->setToolTip(label_->text().isEmpty() ? QStringLiteral("Kelvane") : label_->text());
    ++iconDrawCount_;
}

}  // namespace kelvane
