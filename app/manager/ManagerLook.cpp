#include "manager/ManagerLook.hpp"

#include <QPainter>

#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

void onManagerLookChanged(AppState& state, QObject* receiver, const std::function<void()>& restyle) {
    QObject::connect(&state, &AppState::themeChanged, receiver, restyle);
    QObject::connect(&state, &AppState::customAccentHexChanged, receiver, restyle);
    QObject::connect(&state, &AppState::surfaceChanged, receiver, restyle);
}

void paintManagerCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, AppearanceSurface surface,
                      ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, cornerRadius), surface.cardFill(scheme));
    painter.restore();
    strokeInside(painter, rect, cornerRadius, surface.cardBorder(scheme), 0.8);
}

}  // namespace kelvane
