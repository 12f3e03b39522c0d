#pragma once

#include <memory>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "state/AppState.hpp"

// What the views' benchmarks share: the state they draw and the drawing.
namespace kelvane::bench {

// The glass surface in light, the standard machine, seven full days of history.
inline AppState& standardState() {
    static std::unique_ptr<AppState> state = [] {
        auto made = gallery::makeState(gallery::appearances().front(), AppLanguage::en, gallery::seededHardware());
        gallery::publishHardware(*made);
        gallery::seedHistory(*made, gallery::HistorySeed::sevenDays);
        return made;
    }();
    return *state;
}

// Draws `widget` (and its visible children) into `image` at `ratio`, as the window would.
inline void paintInto(QWidget& widget, qreal ratio, QImage& image) {
    if (image.isNull()) {
        image = QImage(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
    }
    image.fill(Qt::transparent);
    widget.render(&image);
}

// Repaints `area` of `widget` into `store`, a window-sized image kept from
// frame to frame as a window's backing store is (a fresh image per frame would
// add the allocator's page faults to the figures, which a window never pays).
inline void repaintArea(QWidget& widget, qreal ratio, QImage& store, const QRect& area) {
    if (store.isNull()) {
        store = QImage(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        store.setDevicePixelRatio(ratio);
    }
    {
        QPainter clear(&store);
        clear.setCompositionMode(QPainter::CompositionMode_Source);
        clear.fillRect(area, Qt::transparent);
    }
    widget.render(&store, area.topLeft(), QRegion(area));
}

}  // namespace kelvane::bench
