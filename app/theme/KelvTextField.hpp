#pragma once

#include <QColor>
#include <QLineEdit>

namespace kelvane {

// The platform's rounded-border text field: a light (or, dark, faintly lit)
// face with a thin edge, and the accent's ring while it has focus. It holds
// plain text only. Connect to textEdited for the user's typing; setText()
// does not emit it.
class KelvTextField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 5;

    explicit KelvTextField(QWidget* parent = nullptr);

    void setTextFont(qreal points, QFont::Weight weight = QFont::Normal);
    // The focus ring and the selection.
    void setAccent(const QColor& accent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateColours();

    QColor accent_;
    qreal points_ = 13;
    bool updatingColours_ = false;
};

}  // namespace kelvane
