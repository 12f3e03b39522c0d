#pragma once

#include <vector>

#include <QColor>
#include <QVariant>
#include <QWidget>

#include "theme/KelvControlLook.hpp"

namespace kelvane {

// The platform's pop-up picker: a raised button showing the chosen item, with
// the up-and-down arrows on an accent square at its end. A press opens the
// menu of all items over it, the chosen one under the pointer and checked; a
// click or release on an item (or Return, Enter or Space on the highlighted
// one) chooses it, Escape or a click outside closes it. With focus, Up and
// Down choose the neighbouring item directly, and Space, Return or Enter open
// the menu. It ignores the wheel unless focused; focused, a notch chooses the
// neighbour. A choice of another item emits activated(index);
// setCurrentIndex() emits nothing. Item texts are drawn as they stand: no
// markup, no mnemonic.
class KelvMenuPicker : public QWidget {
    Q_OBJECT

public:
    explicit KelvMenuPicker(QWidget* parent = nullptr);
    ~KelvMenuPicker() override;

    void addItem(const QString& text, const QVariant& data = {});
    void clear();
    int count() const { return static_cast<int>(items_.size()); }
    QString itemText(int index) const;
    QVariant itemData(int index) const;
    // The first item holding `data`, or -1.
    int findData(const QVariant& data) const;
    // -1 shows no item.
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    QVariant currentData() const { return itemData(current_); }

    void setControlSize(KelvControlSize size);
    // The arrows' square, the highlighted menu item and the focus ring.
    void setAccent(const QColor& accent);

    void showPopup();
    void hidePopup();
    bool isPopupVisible() const;
    // The open menu's window, or null.
    QWidget* popup() const;
    // Where item `index` stands on the screen while the menu is open (empty when closed).
    QRect itemRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Popup;
    struct Item {
        QString text;
        QVariant data;
    };

    qreal bezelHeight() const;
    qreal textPoints() const;
    QRectF bezelRect() const;
    QRectF titleRect() const;
    void choose(int index);

    std::vector<Item> items_;
    int current_ = -1;
    int wheelRemainder_ = 0;
    KelvControlSize size_ = KelvControlSize::regular;
    QColor accent_;
    Popup* popup_ = nullptr;
};

}  // namespace kelvane
