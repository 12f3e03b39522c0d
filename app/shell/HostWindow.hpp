#pragma once

#include <functional>

#include <QRect>

class QWidget;

namespace kelvane {

// What the window hosts (popover panel, manager window, tour window) share.

// Builds the content view of a window as a child of `parent`. KelvaneApp
// holds one for each window; the host lays the content out to fill itself.
using ContentFactory = std::function<QWidget*(QWidget* parent)>;

// Builds `content` into `host` with a layout that fills it edge to edge, and
// returns it; an empty factory, or one that builds nothing, gives an empty widget.
QWidget* fillWithContent(QWidget& host, const ContentFactory& content);

// Moves `window` (at its laid-out size) to the centre of the primary
// screen's available area.
void centreOnPrimaryScreen(QWidget& window);

// `rect` moved inside `area`; where it does not fit, to `area`'s top or left edge.
QRect keptInside(const QRect& rect, const QRect& area);

}  // namespace kelvane
