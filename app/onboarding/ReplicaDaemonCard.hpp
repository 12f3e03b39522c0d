#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvCapsulePill;
struct TourLook;

// The replica's daemon card: while the daemon runs a green card saying so
// with the failsafe limit, or, on a Mac without fans, that it has nothing
// to set; while it runs but does not answer (busy, or refusing this user),
// or answers but cannot reach the SMC (which it then neither writes nor
// guards), an orange card saying so and why, with nothing to install;
// otherwise an accent card whose Install button starts the installation (a
// spinner and "Auth…" while it runs), or that says none is needed on a Mac
// without fans. Failures
// show in the bubble of the daemon step: an installation started here on
// another step that fails takes the tour there, where its error line is.
class ReplicaDaemonCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10.5;

    explicit ReplicaDaemonCard(AppState& state, QWidget* parent = nullptr);

    KelvCapsulePill* installButton() const { return install_; }
    QString titleText() const;
    QString subtitleText() const;
    // The glow's colour: the card's own, green or orange while a daemon is
    // there, else the accent.
    QColor glowColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // Green while the daemon answers with the SMC in reach, orange while it
    // runs silent or without the SMC, invalid while none is there.
    QColor statusColor(const TourLook& look) const;
    void installClicked();
    void installingChanged();
    // The install button's, or the status mark's.
    QSizeF trailingSize() const;
    qreal textWidth(qreal width) const;
    qreal textHeight(qreal width) const;

    AppState& state_;
    KelvCapsulePill* install_;
    // An installation started from this card's button is running.
    bool installStartedHere_ = false;
};

}  // namespace kelvane
