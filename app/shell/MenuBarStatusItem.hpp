#pragma once

#include <array>
#include <memory>

#include <QObject>
#include <QColor>
#include <QIcon>
#include <QRect>

class QSystemTrayIcon;

namespace kelvane {

class MenuBarLabelState;
class MenuBarStatusLabel;

// The menu-bar item: a system tray icon whose image is the status label.
// A tray gives an icon a square slot, not a strip of a menu bar, so the
// label is laid out for that slot (TraySlotLabel), once for each common
// slot size; the label's full text (or "Kelvane" when it has none), and why
// the readings are missing while they are, is the icon's tooltip.
//
// The icon is redrawn only when the label's content really changes, never
// on a poll that leaves it as it was.
class MenuBarStatusItem final : public QObject {
    Q_OBJECT

public:
    // The slot sizes, in points, the icon holds a picture for.
    static constexpr std::array<int, 6> kSlotSizes = {16, 20, 22, 24, 32, 48};

    explicit MenuBarStatusItem(MenuBarLabelState& status, QObject* parent = nullptr);
    ~MenuBarStatusItem() override;

    void show();

    // The icon for `label` in `color`: one picture per slot size, at ratio 1
    // and at `ratio`.
    static QIcon slotIcon(const MenuBarStatusLabel& label, const QColor& color, qreal ratio);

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
