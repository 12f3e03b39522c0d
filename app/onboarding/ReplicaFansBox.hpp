#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvSlider;

// The replica's fans box: one line per fan (symbol, name, speed and a bar
// of its actual speed), or the panel's line saying the fans cannot be read
// while the SMC is out of reach, and the quick constant slider. The slider's value is
// the box's own draft, snapped to 50 RPM and kept within the safe range;
// releasing it sets the shared constant speed. While the slider is not held
// the draft shows the stored quick speed, so it never shows a speed that is
// not applied: a release without the daemon puts it back and says why in
// place of the slider's title, until the next edit or the daemon runs.
class ReplicaFansBox final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kSnapRPM = 50;

    explicit ReplicaFansBox(AppState& state, QWidget* parent = nullptr);

    KelvSlider* slider() const { return slider_; }
    double draftRPM() const { return draftRPM_; }
    // Sets the draft as given (the tour sets it when it is first shown).
    void setDraftRPM(double rpm);
    // What a slider value becomes: the nearest multiple of 50 RPM (halves
    // away from zero), clamped to [lower, upper] again afterwards, so the
    // draft never lies beyond the range the state would apply.
    static double snappedDraft(double value, double lower, double upper);
    // Why the last release was not applied; empty when it was (or nothing was released).
    QString reasonText() const;
    // "2450 RPM": the draft's whole part; a fan's speed rounded; "-- RPM" when not finite.
    static QString draftText(double rpm);
    static QString speedText(double rpm);

    // Where fan `index`'s bar lies.
    QRectF barRect(int index) const;
    // The line shown in place of the fans; empty when there is none.
    QString noticeText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void fansChanged();
    // The stored quick speed within the slider's range, unless the slider is held.
    void followStoredSpeed();
    void released();
    // Laid out again for a notice that came, went or changed its words.
    void noticeChanged();
    qreal lineHeight() const;
    qreal labelRowHeight() const;
    // The notice's wrapped lines and the space under them, at `width`.
    qreal noticeHeight(qreal width) const;
    qreal sliderTop(qreal width) const;

    AppState& state_;
    KelvSlider* slider_;
    double draftRPM_ = 2400;
    int fanCount_ = 0;
    bool notApplied_ = false;
};

}  // namespace kelvane
