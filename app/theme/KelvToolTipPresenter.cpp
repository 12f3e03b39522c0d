/*
 * Replaces the platform's tooltip box with a themed panel. An event filter on the whole
 * application catches each tooltip request and hands the widget to show(). show() fills one shared
 * panel, places it beside the widget and starts a single-shot timer. hide() runs when that timer
 * fires, when the owner leaves, hides or is destroyed, or on any press, key, wheel or application
 * deactivation. The panel is made on the first tooltip and reused after that. owner_ records which
 * widget it belongs to, so only that widget's Leave or Hide closes it.
 */
#include "theme/KelvToolTipPresenter.hpp"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTextDocument>
#include <QWidget>

#include "theme/KelvToolTipPanel.hpp"

namespace kelvane {

namespace {

// What a tooltip reads as: plain text stands; markup (setPlainToolTip's
// escaped form among it) reads as its plain text.
QString readableText(const QString& toolTip) {
    // Text that Qt does not take for markup is returned untouched. Otherwise the HTML is parsed
    // and flattened, so entities such as &lt; come back as plain characters.
    if (!Qt::mightBeRichText(toolTip)) return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

}  // namespace

KelvToolTipPresenter::KelvToolTipPresenter(QApplication& application) {
    timeout_.setSingleShot(true);
    timeout_.setInterval(kShownMs);
    connect(&timeout_, &QTimer::timeout, this, &KelvToolTipPresenter::hide);
    // Installed on the application, the filter sees every object's events, which is how the
    // ToolTip events of all widgets reach show().
    application.installEventFilter(this);
}

KelvToolTipPresenter::~KelvToolTipPresenter() {
    // The panel is made without a parent, so it is deleted here; the QPointer reads null if it is
    // already gone, and deleting null does nothing.
    delete panel_;
}

KelvToolTipPanel* KelvToolTipPresenter::shownPanel() const {
    return panel_ && panel_->isVisible() ? panel_.data() : nullptr;
}

bool KelvToolTipPresenter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            // A widget without a tooltip lets the event go on to its parent.
            if (watched->isWidgetType() && show(*static_cast<QWidget*>(watched))) return true;
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            // Only the owner's Leave or Hide matters, since other widgets leave and hide all the
            // time while a tooltip is up.
            if (watched == owner_) hide();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::ApplicationDeactivate:
            hide();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool KelvToolTipPresenter::show(QWidget& owner) {
    const QString text = readableText(owner.toolTip());
    // Returning false leaves the ToolTip event unhandled, so it propagates to the parent widget.
    if (text.isEmpty()) return false;
    if (!panel_) panel_ = new KelvToolTipPanel;
    owner_ = &owner;
    // UniqueConnection keeps repeated tooltips on the same widget from stacking duplicate
    // connections.
    connect(&owner, &QObject::destroyed, this, &KelvToolTipPresenter::hide, Qt::UniqueConnection);
    panel_->takeLookOf(owner);
    panel_->setText(text);

    // Below the widget, centred on it, within the screen it stands on; above
    // it at the screen's foot.
    const QRect widget(owner.mapToGlobal(QPoint(0, 0)), owner.size());
    const QSize size = panel_->sizeHint();
    QPoint at(widget.center().x() - size.width() / 2, widget.bottom() + 1 + kGap);
    if (const QScreen* screen = QGuiApplication::screenAt(widget.center())) {
        const QRect area = screen->availableGeometry();
        // Example: panel 30 high, widget bottom 1060, gap 4, area bottom 1079. Then 1065 + 30 =
        // 1095 > 1080, so the panel moves to widget.top() - 4 - 30.
        if (at.y() + size.height() > area.bottom() + 1) at.setY(widget.top() - kGap - size.height());
        // The max keeps the upper bound at or above the left edge, so a panel wider than the
        // screen starts at the screen's left.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    }
    panel_->setGeometry(QRect(at, size));
    panel_->show();
    panel_->update();
    // Restarting on every show gives each tooltip the full kShownMs.
    timeout_.start();
    return true;
}

void KelvToolTipPresenter::hide() {
    timeout_.stop();
    owner_ = nullptr;
    if (panel_) panel_->hide();
}

}  // namespace kelvane
