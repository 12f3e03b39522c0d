#pragma once

#include <QWidget>

namespace kelvane {

class AppState;

// A hairline of the surface's divider colour between the rows of a section
// (horizontal) or within a row (vertical, at a given length).
class SettingsDivider : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kThickness = 1;

    SettingsDivider(AppState& state, Qt::Orientation orientation, int length = 0, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    Qt::Orientation orientation_;
    int length_;
};

}  // namespace kelvane
