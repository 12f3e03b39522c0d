#pragma once

#include <QObject>
#include <QWidget>

#include "theme/AppearanceSurface.hpp"

namespace kelvane {

// A hairline one point thick in the divider colour of a surface, horizontal
// or vertical: `length` long, or as long as its layout makes it when 0.
class KelvDivider final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 1;

    KelvDivider(Qt::Orientation orientation, int length = 0, QWidget* parent = nullptr);

    void setSurface(AppearanceSurface surface);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    int length_;
    AppearanceSurface surface_ = AppearanceSurface::system;
};

// A divider on `parent` in the surface of `source` (anything with a
// surface()), given again whenever `source` emits `changed`.
template <typename Source, typename Signal>
KelvDivider* followingDivider(Source& source, Signal changed, Qt::Orientation orientation, int length,
                              QWidget* parent) {
    auto* divider = new KelvDivider(orientation, length, parent);
    divider->setSurface(source.surface());
    QObject::connect(&source, changed, divider, [&source, divider] { divider->setSurface(source.surface()); });
    return divider;
}

}  // namespace kelvane
