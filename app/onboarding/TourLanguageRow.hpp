#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvSegmentedPicker;

// The first step's language row: "语言 / Language" and a picker of
// 简体中文 and English that switches the whole application at once.
class TourLanguageRow final : public QWidget {
    Q_OBJECT

public:
    explicit TourLanguageRow(AppState& state, QWidget* parent = nullptr);

    KelvSegmentedPicker* picker() const { return picker_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    AppState& state_;
    KelvSegmentedPicker* picker_;
};

}  // namespace kelvane
