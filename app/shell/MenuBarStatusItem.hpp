#pragma once

#include <memory>

#include <QObject>
#include <QRect>

class QSystemTrayIcon;

namespace kelvane {

class MenuBarLabelState;
class MenuBarStatusLabel;

// The menu-bar item: a system tray icon whose image is the status label
// drawn at the bar's height. Tray hosts mostly give an icon a square slot,
// where the label is scaled to fit, so the label's text (or "Kelvane" when
// it has none) is also the icon's tooltip.
//
// The icon is redrawn only when the label's content really changes, never
// on a poll that leaves the text and the emergency flag as they were.
class MenuBarStatusItem final : public QObject {
    Q_OBJECT

public:
    explicit MenuBarStatusItem(MenuBarLabelState& status, QObject* parent = nullptr);
    ~MenuBarStatusItem() override;

    void show();

    QSystemTrayIcon& trayIcon() const { return *trayIcon_; }
    const MenuBarStatusLabel& label() const { return *label_; }
    // The icon's place on screen (global), empty where the host tells none.
    QRect geometry() const;
    // How often the icon's image has been drawn.
    int iconDrawCount() const { return iconDrawCount_; }

signals:
    // A primary click on the icon.
    void clicked();
    // The second click of a double click, which the platform reports in
    // place of a click.
    void doubleClicked();

private:
    void redraw();

    // Never shown: it draws the icon's image.
    std::unique_ptr<MenuBarStatusLabel> label_;
    QSystemTrayIcon* trayIcon_;
    int iconDrawCount_ = 0;
};

}  // namespace kelvane
