#pragma once

#include <optional>

#include <QWidget>

namespace kelvane {

// What the two history charts share: the index of what lies under the
// pointer (repainting only when it changes, cleared when the pointer leaves),
// and the opacity the history card cross-fades them with.
class HistoryCanvas : public QWidget {
    Q_OBJECT

public:
    // Dims everything drawn (1 is opaque).
    void setContentOpacity(qreal opacity);

protected:
    explicit HistoryCanvas(QWidget* parent);

    std::optional<int> hoverIndex() const { return hoverIndex_; }
    void setHoverIndex(std::optional<int> index);
    qreal contentOpacity() const { return contentOpacity_; }

    void leaveEvent(QEvent* event) override;

private:
    std::optional<int> hoverIndex_;
    qreal contentOpacity_ = 1;
};

}  // namespace kelvane
