#pragma once

#include <functional>

#include <QColor>
#include <QRectF>

#include "theme/AppearanceSurface.hpp"
#include "theme/ColorScheme.hpp"

class QObject;
class QPainter;
class QWidget;

namespace kelvane {

class AppState;

// What the manager window's views share of the look.

// Calls `restyle` on `receiver`'s behalf whenever the colours the views draw
// with change: the theme, the custom accent colour or the surface.
void onManagerLookChanged(AppState& state, QObject* receiver, const std::function<void()>& restyle);

// The plain card of the window: `cardFill` with a `cardBorder` border 0.8
// wide inside the continuous rounded rectangle.
void paintManagerCard(QPainter& painter, const QRectF& rect, qreal cornerRadius, AppearanceSurface surface,
                      ColorScheme scheme);

// Takes `widget` off the window at once (out of its layout, hidden) and
// deletes it when control is back in the event loop: it may be running the
// very click that made it go.
void discardLater(QWidget* widget);

}  // namespace kelvane
