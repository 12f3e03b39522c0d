#pragma once

#include <string_view>

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kelvane {

class MenuBarLabelState;

// The menu-bar item's label: the fan symbol ("flame.fill" while the daemon's
// failsafe is active) and, when there is one, the label text in the
// monospaced font, 4 pt apart, both in the bar's foreground colour. While
// the readings are missing the fan symbol is faded, in every style.
//
// It observes its MenuBarLabelState and nothing else. Assignments of equal
// values are ignored: only a real change of the text, the emergency flag or
// the reason for missing readings repaints it and announces contentChanged().
class MenuBarStatusLabel final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kBarHeight = 22;
    static constexpr qreal kSymbolPoints = 15;
    static constexpr qreal kTextPoints = 11.5;
    static constexpr qreal kSpacing = 4;
    // The fan symbol's opacity while the readings are missing.
    static constexpr qreal kMissingSymbolOpacity = 0.4;

    explicit MenuBarStatusLabel(MenuBarLabelState& status, QWidget* parent = nullptr);

    // "flame.fill" in an emergency, else "fanblades.fill".
    static std::string_view symbolName(bool emergency);

    // What the label shows now.
    const QString& text() const { return text_; }
    bool isEmergency() const { return emergency_; }
    const QString& missingReason() const { return missingReason_; }
    // The symbol's opacity: faded while the readings are missing, unless
    // the failsafe's flame stands in for it.
    qreal symbolOpacity() const;
    // What the label says in full: its text ("Kelvane" when it has none),
    // and on a line of its own why the readings are missing.
    QString toolTip() const;

    // The colour of the bar's text and symbols; the palette's window text
    // colour until set.
    void setForegroundColor(const QColor& color);
    QColor foregroundColor() const;

    // Width of the label at the bar's height, in points.
    qreal contentWidth() const;
    QSize sizeHint() const override;

    // Draws the label into `rect` (its height is the bar's), vertically centred.
    void paintLabel(QPainter& painter, const QRectF& rect) const;
    // The label drawn into a transparent pixmap `height` points high at
    // device pixel ratio `ratio`, as wide as its content.
    QPixmap renderPixmap(qreal height, qreal ratio) const;

signals:
    // The text, the emergency flag or the reason for missing readings really changed.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void statusChanged();

    QPointer<MenuBarLabelState> status_;
    QString text_;
    bool emergency_ = false;
    QString missingReason_;
    QColor foreground_;
};

}  // namespace kelvane
