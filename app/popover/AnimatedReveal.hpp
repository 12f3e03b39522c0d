#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kelvane {

class PopoverSection;

// Holds a part of a section that comes and goes: its height grows from 0 to
// the content's height (and back) over a given time, the content clipped to
// what is shown so far, so the panel opens and closes smoothly around it.
// Hidden, or asked with no time, it changes at once; nothing animates unseen.
class AnimatedReveal final : public QWidget {
    Q_OBJECT

public:
    AnimatedReveal(PopoverSection* content, QWidget* parent = nullptr);

    PopoverSection* content() const { return content_; }
    bool isRevealed() const { return revealed_; }
    // 0 (gone) ... 1 (whole).
    qreal progress() const { return progress_; }
    // The height it takes at `width` now.
    qreal shownHeight(qreal width) const;
    QVariantAnimation* animation() const { return animation_; }

    // Shows or hides the content over `durationMs` (ease-in-out); 0 at once.
    void setRevealed(bool revealed, int durationMs = 0);

signals:
    // The height it takes changed (each step of an animation).
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The content asks for another height.
    bool event(QEvent* event) override;

private:
    void setProgress(qreal progress);

    PopoverSection* content_;
    QVariantAnimation* animation_;
    bool revealed_ = false;
    qreal progress_ = 0;
};

}  // namespace kelvane
