#pragma once

#include <QWidget>

namespace kelvane {

class AppState;

// The thin divider line of the window, horizontal or vertical, one point
// thick in the surface's divider colour.
class ManagerDivider final : public QWidget {
    Q_OBJECT

public:
    ManagerDivider(AppState& state, Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    Qt::Orientation orientation_;
};

}  // namespace kelvane
