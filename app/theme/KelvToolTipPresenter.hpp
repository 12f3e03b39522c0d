#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QApplication;
class QWidget;

namespace kelvane {

class KelvToolTipPanel;

// Shows every widget's tooltip in a KelvToolTipPanel in the look of the
// widget's own surface, instead of the platform's yellow box that wraps
// short texts at odd places. The panel stands just below the widget (above
// it at the screen's foot), never over it, and goes when the pointer leaves
// the widget, on a click, a key or the wheel, when the widget hides, or
// after ten seconds. It lives as long as this object, which watches the
// whole application.
class KelvToolTipPresenter final : public QObject {
    Q_OBJECT

public:
    static constexpr int kGap = 4;
    static constexpr int kShownMs = 10000;

    explicit KelvToolTipPresenter(QApplication& application);
    ~KelvToolTipPresenter() override;

    // The panel shown now, or null.
    KelvToolTipPanel* shownPanel() const;
    QWidget* owner() const { return owner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool show(QWidget& owner);
    void hide();

    QPointer<KelvToolTipPanel> panel_;
    QPointer<QWidget> owner_;
    QTimer timeout_;
};

}  // namespace kelvane
