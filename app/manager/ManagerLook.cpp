/*
 * Shared pieces of the manager views: a hookup that restyles a receiver on look changes, the plain
 * card painter, and a deferred removal of a widget.
 */
#include "manager/ManagerLook.hpp"

#include <QLayout>
#include <QPainter>
#include <QWidget>

#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"

namespace kelvane {

void onManagerLookChanged(AppState& state, QObject* receiver, const std::function<void()>& restyle) {
    QObject::connect(&state, &AppState::lookChanged, receiver, restyle);
}

void paintManagerCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, AppearanceSurface surface,
                      ColorScheme scheme) {
    paintCachedRoundedRect(painter, rect, cornerRadius, surface.cardFill(scheme), surface.cardBorder(scheme), 0.8);
}

void discardLater(QWidget* widget) {
    if (!widget) return;
    // A widget is taken out of a layout only when its parent has one; a widget with no parent is
    // just hidden and queued for deletion.
    if (QWidget* parent = widget->parentWidget())
        if (QLayout* layout = parent->layout()) layout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

}  // namespace kelvane
