/*
 * A pop-up picker that holds items as text and data pairs plus a current index, where -1 means
 * none. The button face shows the current item's text. The menu is a Popup window that is created
 * on the first open and reused after that. While it is shown it reads the picker's items, current
 * index, accent and text size directly, and it ends a choice by calling choose(). choose() always
 * hides the menu and emits activated() only when the index really changes. Bezel height and text
 * size follow the control size.
 */
#include "theme/KelvMenuPicker.hpp"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvWheelGuard.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

using KelvControlLook::kFocusRingWidth;
// The title's offset from the bezel's leading edge. The menu uses it too, so its item texts line
// up with the title.
constexpr qreal kTitleInset = 9;
// The menu: room for its shadow, its padding, the check-mark column.
constexpr qreal kShadowBlur = 12;
// The menu's corner radius, the padding above and below the rows, the width reserved for the check
// mark, and the room after the widest text.
constexpr qreal kMenuRadius = 7;
constexpr qreal kMenuPadding = 5;
constexpr qreal kCheckColumn = 22;
constexpr qreal kMenuTrailing = 18;
// A release this close to the press that opened the menu ends a click, not a choice.
constexpr qreal kClickSlop = 4;

// `text` cut with an ellipsis to fit `width` at `points`.
QString elided(const QString& text, qreal width, qreal points) {
    // Text that already fits comes back unchanged, without an ellipsis.
    if (KelvFont::advance(text, points) <= width) return text;
    const QString ellipsis = QStringLiteral("…");
    // Characters are chopped from the end until the cut text plus "…" fits. If even the ellipsis
    // alone is too wide, only "…" is returned.
    QString cut = text;
    while (!cut.isEmpty() && KelvFont::advance(cut + ellipsis, points) > width) cut.chop(1);
    return cut + ellipsis;
}

}  // namespace

// The open menu: its own window over the picker.
class KelvMenuPicker::Popup final : public QWidget {
public:
    // The window is a child of the picker, so it is deleted with the picker. Qt::Popup makes it a
    // top-level window that takes the mouse while it is open.
    explicit Popup(KelvMenuPicker& picker)
        : QWidget(&picker, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), picker_(picker) {
        // The background is translucent so the shadow margin around the menu shows what lies
        // behind it.
        setAttribute(Qt::WA_TranslucentBackground);
        // Mouse tracking lets the highlight follow the pointer while no button is held.
        setMouseTracking(true);
        setObjectName(QStringLiteral("kelvaneMenuPopup"));
    }

    int highlighted() const { return highlighted_; }

    // A row is 1.2 times the text size plus 6, which gives 21.6 at 13 pt.
    qreal rowHeight() const { return picker_.textPoints() * 1.2 + 6; }
    qreal margin() const { return SoftShadow::margin(kShadowBlur); }
    QRectF menuRect() const { return QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin()); }
    // Row i starts kMenuPadding below the menu's top, plus i row heights. rowAt() and itemRect()
    // use the same geometry.
    QRectF rowRect(int index) const {
        const QRectF menu = menuRect();
        return {menu.left(), menu.top() + kMenuPadding + index * rowHeight(), menu.width(), rowHeight()};
    }

    // open() resets the highlight to the current item and re-arms the click-versus-choice logic.
    // It then sizes the window and places it so that the current row lies over the bezel.
    void open(QPointF pressedAt) {
        scheme_ = colorSchemeOf(picker_);
        highlighted_ = picker_.current_;
        pressedAt_ = pressedAt;
        releaseChooses_ = false;
        const qreal points = picker_.textPoints();
        qreal widest = 0;
        for (const Item& item : picker_.items_) widest = std::max(widest, KelvFont::advance(item.text, points));
        const QRectF bezel = picker_.bezelRect();
        // Titles line up with the picker's own; the menu is at least as wide as the picker.
        const qreal left = bezel.left() + kTitleInset - kCheckColumn;
        // The left edge moves back by the check column so the titles line up. The width reaches at
        // least to the bezel's right edge, and further if the widest item needs it.
        const qreal width = std::max(bezel.right() - left, kCheckColumn + widest + kMenuTrailing);
        const qreal height = 2 * kMenuPadding + picker_.count() * rowHeight();
        // With no current item, row 0 is the one placed over the bezel.
        const int row = std::max(0, picker_.current_);
        // The centre of the current row lands on the bezel's centre. For example, with 21.6-high
        // rows and current item 2, top = centreY − 10.8 − 5 − 43.2.
        const qreal top = bezel.center().y() - rowHeight() / 2 - kMenuPadding - row * rowHeight();
        // The popup is its own window, so its place is given in screen coordinates.
        QRectF menu(QPointF(picker_.mapToGlobal(QPointF(left, top))), QSizeF(width, height));
        if (const QScreen* screen = picker_.screen()) {
            const QRectF room = screen->availableGeometry();
            // The menu is pushed back inside the screen's available area. The bottom is checked
            // before the top, so a menu taller than the screen keeps its top on screen, and the
            // same holds for right then left.
            if (menu.bottom() > room.bottom()) menu.moveBottom(room.bottom());
            if (menu.top() < room.top()) menu.moveTop(room.top());
            if (menu.right() > room.right()) menu.moveRight(room.right());
            if (menu.left() < room.left()) menu.moveLeft(room.left());
        }
        // The window is larger than the menu by the shadow margin on every side.
        setGeometry(menu.adjusted(-margin(), -margin(), margin(), margin()).toAlignedRect());
        show();
        // Taking focus lets the arrow keys, Return and Escape reach keyPressEvent().
        setFocus(Qt::PopupFocusReason);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = scheme_ == ColorScheme::dark;
        const QRectF menu = menuRect();
        SoftShadow::paint(painter, menu, kMenuRadius, kShadowBlur, atOpacity(Qt::black, dark ? 0.5 : 0.22),
                          QPointF(0, 4));
        painter.fillPath(continuousRoundedRect(menu, kMenuRadius), dark ? srgb(0.17, 0.17, 0.18) : srgb(0.96, 0.96, 0.965));
        strokeInside(painter, menu, kMenuRadius, dark ? atOpacity(Qt::white, 0.16) : atOpacity(Qt::black, 0.12), 0.7);
        const qreal points = picker_.textPoints();
        const QColor primary = primaryColor(scheme_);
        for (int i = 0; i < picker_.count(); ++i) {
            const QRectF row = rowRect(i);
            const bool lit = i == highlighted_;
            // The highlighted row gets an accent fill inset by the padding, with white ink for its
            // check mark and text.
            if (lit) painter.fillPath(continuousRoundedRect(row.adjusted(kMenuPadding, 0, -kMenuPadding, 0), 4), picker_.accent_);
            const QColor ink = lit ? QColor(Qt::white) : primary;
            if (i == picker_.current_) {
                const qreal box = points * 0.75;
                // The check mark is a square 0.75 times the text size, ending 6 units before the
                // end of the check column.
                const QRectF mark(row.left() + kCheckColumn - box - 6, row.center().y() - box / 2, box, box);
                KelvControlLook::paintCheckMark(painter, mark, ink, 1.6);
            }
            painter.setPen(ink);
            const QRectF text = row.adjusted(kCheckColumn, 0, -kMenuTrailing / 2, 0);
            KelvFont::drawText(painter, text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                               elided(picker_.items_[static_cast<std::size_t>(i)].text, text.width(), points), points);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Once the pointer has moved more than kClickSlop from the opening press, any later
        // release chooses.
        if (QLineF(event->globalPosition(), pressedAt_).length() > kClickSlop) releaseChooses_ = true;
        // Off the rows, rowAt() returns -1 and the highlight clears.
        setHighlight(rowAt(event->position()));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press outside the popup window closes the menu.
        if (!rect().contains(event->position().toPoint())) {
            hide();
            return;
        }
        releaseChooses_ = true;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // A release without movement, near the press that opened the menu, ends that opening
        // click: the menu stays open and the next release chooses.
        if (!releaseChooses_ && QLineF(event->globalPosition(), pressedAt_).length() <= kClickSlop) {
            releaseChooses_ = true;  // the click that opened it: the menu stays
            return;
        }
        const int row = rowAt(event->position());
        // A release on a row chooses it, and choose() hides the menu. A release on the menu's
        // padding does nothing. A release in the shadow margin closes the menu.
        if (row >= 0) picker_.choose(row);
        else if (!menuRect().contains(event->position())) hide();
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            // With no highlight (-1), both Up and Down go to row 0, because of max(0, -2) and
            // min(count−1, 0).
            case Qt::Key_Up: setHighlight(std::max(0, highlighted_ - 1)); break;
            case Qt::Key_Down: setHighlight(std::min(picker_.count() - 1, highlighted_ + 1)); break;
            case Qt::Key_Home: setHighlight(0); break;
            case Qt::Key_End: setHighlight(picker_.count() - 1); break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // With nothing highlighted, Return only closes the menu.
                if (highlighted_ >= 0) picker_.choose(highlighted_);
                else hide();
                break;
            case Qt::Key_Escape: hide(); break;
            // Other keys are ignored so they travel on.
            default: event->ignore(); return;
        }
    }

    // The picker repaints on close because it leaves out its focus ring while the menu is shown.
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        picker_.update();
    }

private:
    int rowAt(QPointF point) const {
        for (int i = 0; i < picker_.count(); ++i)
            if (rowRect(i).contains(point)) return i;
        return -1;
    }

    // Unchanged rows skip the repaint.
    void setHighlight(int row) {
        if (row == highlighted_) return;
        highlighted_ = row;
        update();
    }

    KelvMenuPicker& picker_;
    ColorScheme scheme_ = ColorScheme::light;
    int highlighted_ = -1;
    QPointF pressedAt_;
    // This becomes true once a release should choose rather than end the opening click.
    bool releaseChooses_ = false;
};

// StrongFocus lets both Tab and a click give focus. The wheel guard passes wheel events on while
// the picker lacks focus.
KelvMenuPicker::KelvMenuPicker(QWidget* parent) : QWidget(parent), accent_(systemBlue(ColorScheme::light)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ignoreWheelUnlessFocused(*this);
}

KelvMenuPicker::~KelvMenuPicker() = default;

void KelvMenuPicker::addItem(const QString& text, const QVariant& data) {
    items_.push_back({text, data});
    updateGeometry();
    update();
}

// The menu closes first so it never shows rows that are gone. The current index resets to -1.
void KelvMenuPicker::clear() {
    hidePopup();
    items_.clear();
    current_ = -1;
    updateGeometry();
    update();
}

QString KelvMenuPicker::itemText(int index) const {
    // An index out of range gives an empty string, which is how current -1 shows no title.
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].text : QString();
}

QVariant KelvMenuPicker::itemData(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].data : QVariant();
}

int KelvMenuPicker::findData(const QVariant& data) const {
    for (int i = 0; i < count(); ++i)
        if (items_[static_cast<std::size_t>(i)].data == data) return i;
    return -1;
}

void KelvMenuPicker::setCurrentIndex(int index) {
    // Only -1 through count−1 are taken, and other values change nothing. No signal is emitted.
    if (index < -1 || index >= count()) return;
    current_ = index;
    update();
}

// The menu closes on every call, even for an invalid index or the current one. activated() fires
// only for a different valid index, so Down on the last item emits nothing.
void KelvMenuPicker::choose(int index) {
    hidePopup();
    if (index < 0 || index >= count() || index == current_) return;
    current_ = index;
    update();
    emit activated(index);
}

void KelvMenuPicker::setControlSize(KelvControlSize size) {
    size_ = size;
    updateGeometry();
    update();
}

void KelvMenuPicker::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

// A menu opened from the keyboard acts as if pressed at the bezel's centre. It does nothing when
// there are no items or the menu is already open.
void KelvMenuPicker::showPopup() {
    if (count() == 0 || isPopupVisible()) return;
    if (!popup_) popup_ = new Popup(*this);
    popup_->open(mapToGlobal(bezelRect().center()));
}

void KelvMenuPicker::hidePopup() {
    if (popup_ && popup_->isVisible()) popup_->hide();
}

bool KelvMenuPicker::isPopupVisible() const {
    return popup_ && popup_->isVisible();
}

QWidget* KelvMenuPicker::popup() const {
    return isPopupVisible() ? popup_ : nullptr;
}

// The row is mapped to screen coordinates through the popup window.
QRect KelvMenuPicker::itemRect(int index) const {
    if (!isPopupVisible() || index < 0 || index >= count()) return {};
    const QRectF row = popup_->rowRect(index);
    return QRectF(QPointF(popup_->mapToGlobal(row.topLeft())), row.size()).toRect();
}

// The bezel is 16, 19 or 22 units high for mini, small and regular.
qreal KelvMenuPicker::bezelHeight() const {
    switch (size_) {
        case KelvControlSize::mini: return 16;
        case KelvControlSize::small: return 19;
        case KelvControlSize::regular: break;
    }
    return 22;
}

qreal KelvMenuPicker::textPoints() const {
    switch (size_) {
        case KelvControlSize::mini: return 9.5;
        case KelvControlSize::small: return 11;
        case KelvControlSize::regular: break;
    }
    return 13;
}

// The bezel spans the full width and is centred vertically in the widget.
QRectF KelvMenuPicker::bezelRect() const {
    return {0, (height() - bezelHeight()) / 2, static_cast<qreal>(width()), bezelHeight()};
}

QRectF KelvMenuPicker::titleRect() const {
    const QRectF bezel = bezelRect();
    // The title ends before the arrows' square: a bezel height plus 2 from the trailing edge.
    return bezel.adjusted(kTitleInset, 0, -(bezel.height() + 2), 0);
}

// The width fits the widest item plus inset and arrow square, so a 60-wide text at regular size
// gives 9+60+22+2 = 93. The height leaves ring room on both sides.
QSize KelvMenuPicker::sizeHint() const {
    qreal widest = 0;
    for (const Item& item : items_) widest = std::max(widest, KelvFont::advance(item.text, textPoints()));
    const qreal width = kTitleInset + widest + bezelHeight() + 2;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(bezelHeight() + 2 * kFocusRingWidth))};
}

// The minimum width is the inset plus three bezel heights, which is 75 at regular size.
QSize KelvMenuPicker::minimumSizeHint() const {
    return {static_cast<int>(std::ceil(kTitleInset + 3 * bezelHeight())),
            static_cast<int>(std::ceil(bezelHeight() + 2 * kFocusRingWidth))};
}

void KelvMenuPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(KelvControlLook::kDisabledOpacity);
    const ColorScheme scheme = colorSchemeOf(*this);
    const QRectF bezel = bezelRect();
    const qreal radius = bezel.height() * 0.26;
    const QPainterPath shape = continuousRoundedRect(bezel, radius);
    KelvControlLook::paintBezel(painter, shape, scheme, KelvControlLook::bezelFill(scheme));

    // The arrows' square at the trailing end.
    const qreal inset = bezel.height() * 0.14;
    // The square is inset 0.14 of the bezel height on each side, so a 22-unit bezel gives an inset
    // of 3.08 and a side of 15.84.
    const qreal side = bezel.height() - 2 * inset;
    const QRectF square(bezel.right() - inset - side, bezel.top() + inset, side, side);
    // A disabled picker draws the square in the tertiary colour instead of the accent.
    painter.fillPath(continuousRoundedRect(square, radius - inset * 0.5), isEnabled() ? accent_ : tertiaryColor(scheme));
    const qreal chevron = side * 0.4;
    const qreal pen = std::max<qreal>(1, side * 0.09);
    // An up chevron above and a down chevron below the square's centre, each offset by 0.16 of its
    // side, with a pen at least 1 wide.
    KelvControlLook::paintChevron(painter, square.center() - QPointF(0, side * 0.16), chevron, chevron * 0.5, true,
                                  Qt::white, pen);
    KelvControlLook::paintChevron(painter, square.center() + QPointF(0, side * 0.16), chevron, chevron * 0.5, false,
                                  Qt::white, pen);

    const QRectF title = titleRect();
    painter.setPen(primaryColor(scheme));
    KelvFont::drawText(painter, title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       elided(itemText(current_), title.width(), textPoints()), textPoints());
    // The ring is hidden while the menu is open.
    if (hasFocus() && !isPopupVisible()) KelvControlLook::paintFocusRingInside(painter, bezel, radius, accent_);
}

void KelvMenuPicker::mousePressEvent(QMouseEvent* event) {
    // Presses outside the bezel, in the ring margin, are ignored so they travel on to the parent.
    if (event->button() != Qt::LeftButton || !bezelRect().contains(event->position())) {
        event->ignore();
        return;
    }
    if (count() == 0) return;
    if (!popup_) popup_ = new Popup(*this);
    // Opening at the press point means a release there keeps the menu open, while dragging to a
    // row and releasing chooses it.
    popup_->open(event->globalPosition());
}

void KelvMenuPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Up and Down choose directly. From -1, both give item 0.
        case Qt::Key_Up: choose(std::max(0, current_ - 1)); break;
        case Qt::Key_Down: choose(std::min(count() - 1, current_ + 1)); break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: showPopup(); break;
        default: QWidget::keyPressEvent(event); return;
    }
}

void KelvMenuPicker::wheelEvent(QWheelEvent* event) {
    // Only a focused picker hears the wheel (the guard passes the rest on).
    wheelRemainder_ += event->angleDelta().y();
    // Angle deltas add up until a whole notch (120) is reached. Two half-notch events of +60 give
    // one notch, which chooses the previous item. Division truncates toward zero, so the remainder
    // keeps its sign.
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0 && count() > 0) choose(std::clamp(current_ - notches, 0, count() - 1));
    // The event is accepted so it is not passed on to an enclosing scroll area.
    event->accept();
}

// Hiding the picker also closes its menu.
void KelvMenuPicker::hideEvent(QHideEvent* event) {
    hidePopup();
    QWidget::hideEvent(event);
}

}  // namespace kelvane
