#pragma once

#include <vector>

#include <QColor>
#include <QWidget>

#include "theme/KelvControlLook.hpp"

class QVariantAnimation;

namespace kelvane {

// The platform's segmented picker: equal segments on a sunken track, the
// selected one on a raised face that slides to a new choice in 0.2 s. A
// click on another segment, or Left and Right with keyboard focus (by Tab),
// chooses it and emits activated(index); setCurrentIndex() emits nothing.
// Texts are drawn as they stand: no markup, no mnemonic.
class KelvSegmentedPicker : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString text;
        QString symbol;  // a symbol name of the kit's table, or empty
    };

    static constexpr int kSlideMs = 200;

    explicit KelvSegmentedPicker(QWidget* parent = nullptr);

    void setSegments(const std::vector<Segment>& segments);
    void setTexts(const QStringList& texts);
    int count() const { return static_cast<int>(segments_.size()); }
    // -1 selects none.
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    void setControlSize(KelvControlSize size);
    // The colour of the focus ring.
    void setAccent(const QColor& accent);
    QRectF segmentRect(int index) const;
    // The raised face as drawn now, sliding or not.
    QRectF selectionRect() const;
    QVariantAnimation* slideAnimation() const { return slide_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int segmentAt(QPointF point) const;
    void select(int index, bool byUser);
    qreal height_() const;
    qreal textPoints() const;
    qreal radius() const;

    std::vector<Segment> segments_;
    int current_ = -1;
    int from_ = -1;  // where the face slides from
    int pressed_ = -1;
    bool pressedInside_ = false;
    KelvControlSize size_ = KelvControlSize::regular;
    QColor accent_;
    QVariantAnimation* slide_;
    qreal slidePosition_ = 1;
};

}  // namespace kelvane
