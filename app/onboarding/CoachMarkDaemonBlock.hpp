#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvCapsulePill;
class KelvLabel;

// The second step's own block in the bubble. While the daemon runs, or on a
// Mac without fans (nothing for one to set): a green box saying the step is
// done; while it runs but does not answer (busy, or refusing this user) or
// cannot reach the SMC, an orange box saying so and why, for installing
// cannot mend that. Otherwise: the install button (a spinner and "Waiting
// for Approval…" while the installation runs, when it takes no clicks) and,
// under it, the last error in orange.
class CoachMarkDaemonBlock final : public QWidget {
    Q_OBJECT

public:
    explicit CoachMarkDaemonBlock(AppState& state, QWidget* parent = nullptr);

    KelvCapsulePill* installButton() const { return install_; }
    KelvLabel* errorLine() const { return error_; }
    // The box's text while no installation is offered: ready, or why not.
    QString statusText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    bool showsError() const;
    qreal statusTextWidth(qreal width) const;

    AppState& state_;
    KelvCapsulePill* install_;
    KelvLabel* error_;
};

}  // namespace kelvane
