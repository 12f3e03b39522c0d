#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include "theme/ColorScheme.hpp"

class QPainter;

namespace kelvane {

class BlendAnimator;

// The three sizes of the platform's controls.
enum class KelvControlSize { mini, small, regular };

// What the kit's controls share of the platform's look: raised bezels, sunken
// tracks, knobs and the keyboard focus ring, in light and dark. A control
// takes its appearance from its own palette (colorSchemeOf), so a pure
// surface's forced appearance reaches it.
namespace KelvControlLook {

// The focus ring's width; controls with a small shape keep this much room
// around it inside the widget.
inline constexpr qreal kFocusRingWidth = 3;
// Opacity of a disabled control.
inline constexpr qreal kDisabledOpacity = 0.45;

// A raised control face (pop-up button, stepper, selected segment) and its edge.
QColor bezelFill(ColorScheme scheme);
QColor bezelBorder(ColorScheme scheme);
// A sunken track (segment background, slider groove, switch when off).
QColor trackFill(ColorScheme scheme);
// The white knob of sliders and switches, a shade darker while held.
QColor knobFill(ColorScheme scheme, bool pressed);
// The face and edge of a text field.
QColor fieldFill(ColorScheme scheme);
QColor fieldBorder(ColorScheme scheme);
// The ring of a control with keyboard focus: the accent, half opaque.
QColor focusRing(const QColor& accent);

// A raised shape: a faint shadow half a point below, the fill, then the
// border inside the edge.
void paintBezel(QPainter& painter, const QPainterPath& shape, ColorScheme scheme, const QColor& fill);
// The focus ring just outside `shape`.
void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& accent);
// The focus ring just inside a rounded rectangle, for controls whose shape
// fills their widget.
void paintFocusRingInside(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& accent);

// A check mark in `box`: a short stroke down, a long one up to the right.
void paintCheckMark(QPainter& painter, const QRectF& box, const QColor& color, qreal penWidth);
// An open chevron pointing up or down, `width` wide and `height` high, centred on `centre`.
void paintChevron(QPainter& painter, QPointF centre, qreal width, qreal height, bool up, const QColor& color,
                  qreal penWidth);

// Ends a blend's animation at its target at once: nothing animates while the
// control is hidden.
void settle(BlendAnimator& blend);

}  // namespace KelvControlLook

}  // namespace kelvane
