#include "shell/MenuBarStatusItem.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "shell/MenuBarStatusLabel.hpp"
#include "shell/TraySlotLabel.hpp"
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

QIcon MenuBarStatusItem::slotIcon(const MenuBarStatusLabel& label, const QColor& color, qreal ratio) {
    // One picture per common slot size, each laid out for its pixels; the
    // tray takes the one that fits its slot.
    QIcon icon;
    for (const int side : kSlotSizes) {
        for (const qreal at : {qreal(1), ratio}) {
            const QImage image = TraySlotLabel::render(label.text(), MenuBarStatusLabel::symbolName(label.isEmergency()),
                                                       color, side, at, label.symbolOpacity());
            icon.addPixmap(QPixmap::fromImage(image));
            if (at == ratio) break;
        }
    }
    return icon;
}

void MenuBarStatusItem::redraw() {
    // The tray tells no colour of its own: draw in the text colour of the
    // system's appearance, as the menu bar does.
    const QColor color = primaryColor(systemColorScheme());
    label_->setForegroundColor(color);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    trayIcon_->setIcon(slotIcon(*label_, color, ratio));
    trayIcon_->setToolTip(label_->toolTip());
    ++iconDrawCount_;
}

}  // namespace kelvane
