/*
 * The shared base of popover sections, connecting Qt's sizing and event hooks to the subclasses'
 * `contentHeight`, `sync` and `relayout`. State signals are wired either to a plain repaint or to
 * a full refresh, and a refresh always runs `sync`, then `relayout`, then a geometry update and a
 * repaint.
 */
#include "popover/PopoverSection.hpp"

#include <cmath>

#include <QEvent>

#include "popover/PopoverDrawing.hpp"
#include "state/AppState.hpp"

namespace kelvane {

PopoverSection::PopoverSection(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PopoverSection::heightForWidth(int width) const {
    // The fractional height is rounded up, so 47.3 points become 48 and content is never clipped.
    return static_cast<int>(std::ceil(contentHeight(width)));
}

QSize PopoverSection::sizeHint() const {
    // Before the widget has a width, a width of 320 is assumed.
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void PopoverSection::repaintOn(std::initializer_list<Signal> changes) {
    // `qOverload<>` picks the argument-less `update()` out of QWidget's overloads.
    for (Signal signal : changes) connect(&state_, signal, this, qOverload<>(&QWidget::update));
}

void PopoverSection::refreshOn(std::initializer_list<Signal> changes) {
    for (Signal signal : changes) connect(&state_, signal, this, &PopoverSection::refresh);
}

void PopoverSection::refresh() {
    // `sync` runs first because children's sizes depend on their new texts, which `relayout` then
    // measures.
    sync();
    relayout();
    updateGeometry();
    update();
}

ColorScheme PopoverSection::scheme() const {
    return popover::schemeOf(*this, state_.surface());
}

void PopoverSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

bool PopoverSection::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        relayout();
        updateGeometry();
        update();
        // The request is consumed here rather than passed to QWidget. `updateGeometry()` forwards
        // the size change to the parent layout.
        return true;
    }
    return QWidget::event(event);
}

void PopoverSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace kelvane
