#pragma once

#include <string>

#include <QAbstractButton>
#include <QColor>

#include "theme/KelvFont.hpp"
#include "theme/KelvGradient.hpp"

namespace kelvane {

class BlendAnimator;
class KelvPressButtonStyle;
class KelvSpinner;

// How a pill looks in one state.
struct KelvPillLook {
    KelvGradient fill;      // one colour, a gradient, or none (clear)
    QColor foreground;      // text, symbol and spinner
    QColor border;          // drawn inside the edge
    qreal borderWidth = 0;
    QFont::Weight textWeight = QFont::Medium;

    bool operator==(const KelvPillLook&) const = default;
};

// `from` blended `t` of the way to `to`: colours mix, the weight switches half-way.
KelvPillLook blendPillLooks(const KelvPillLook& from, const KelvPillLook& to, qreal t);

// A capsule (or rounded rectangle) with a text and an optional symbol or dot:
// chips, tab pills, badges, capsule buttons and round icon buttons. It is
// plain or selected, may cross-fade to a hover look over 0.12 s, and may
// carry the press feedback. The text is drawn as it stands: no markup, no
// mnemonic. Its content is centred in whatever width it is given.
class KelvCapsulePill : public QAbstractButton {
    Q_OBJECT

public:
    enum class SymbolSide { leading, trailing };

    explicit KelvCapsulePill(QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const { return label_; }
    // A symbol name of the kit's table; empty for none.
    void setSymbol(const QString& name, SymbolSide side = SymbolSide::leading);
    // A filled circle before the content; a diameter of 0 for none.
    void setDot(qreal diameter, const QColor& color);
    void setTextFont(qreal points, KelvFont::Design design = KelvFont::Design::standard);
    void setSymbolFont(qreal points, QFont::Weight weight);
    void setPadding(qreal horizontal, qreal vertical);
    void setSpacing(qreal spacing);
    // A negative radius (the default) makes a capsule.
    void setCornerRadius(qreal radius);

    void setLooks(const KelvPillLook& normal, const KelvPillLook& selected);
    // The look of an unselected pill under the pointer; without one the pill
    // does not react to the pointer.
    void setHoverLook(const KelvPillLook& hovered);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // How long a selection change cross-fades (ease-in-out); 0, the default, switches at once.
    void setSelectionAnimationMs(int ms);
    // The press feedback of KelvPressButtonStyle, off by default.
    void setPressFeedback(bool on);
    KelvPressButtonStyle* pressStyle() const { return press_; }
    // A pill that is not clickable is a badge: it takes no pointer or focus.
    void setClickable(bool clickable);
    // While busy, a spinner of `spinnerDiameter` stands in place of the
    // leading symbol or dot.
    void setBusy(bool busy, qreal spinnerDiameter = 7.2);
    KelvSpinner* spinner() const { return spinner_; }
    // The focus ring's colour.
    void setAccent(const QColor& accent);

    // The look drawn now, hover and selection blended.
    KelvPillLook currentLook() const;
    bool isHovering() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout;
    Layout layout(const QRectF& bounds) const;
    qreal radius(const QRectF& bounds) const;
    qreal leadingWidth() const;
    qreal trailingWidth() const;
    qreal textWidth() const;
    qreal contentWidth() const;
    void contentChanged();

    QString label_;
    std::string symbol_;
    SymbolSide symbolSide_ = SymbolSide::leading;
    qreal dotDiameter_ = 0;
    QColor dotColor_;
    qreal textPoints_ = 11;
    KelvFont::Design design_ = KelvFont::Design::standard;
    qreal symbolPoints_ = 11;
    QFont::Weight symbolWeight_ = QFont::Medium;
    qreal paddingH_ = 8;
    qreal paddingV_ = 3;
    qreal spacing_ = 4;
    qreal cornerRadius_ = -1;
    KelvPillLook normal_;
    KelvPillLook selectedLook_;
    KelvPillLook hovered_;
    bool hasHoverLook_ = false;
    bool selected_ = false;
    bool clickable_ = true;
    bool busy_ = false;
    qreal spinnerDiameter_ = 7.2;
    QColor accent_;
    BlendAnimator* hover_;
    BlendAnimator* selection_;
    KelvPressButtonStyle* press_ = nullptr;
    KelvSpinner* spinner_;
};

}  // namespace kelvane
