#pragma once

#include <initializer_list>

#include <QWidget>

#include "theme/ColorScheme.hpp"

namespace kelvane {

class AppState;

// A section of the panel: a widget of the column whose height follows from
// its width, drawn from AppState on every change it reads. Subclasses give
// their exact height for a width and place their child controls in
// relayout(); the panel stacks sections by their exact heights.
class PopoverSection : public QWidget {
    Q_OBJECT

public:
    explicit PopoverSection(AppState& state, QWidget* parent = nullptr);

    // The section's height at `width`, in points with fractions.
    virtual qreal contentHeight(qreal width) const = 0;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    using Signal = void (AppState::*)();
    // Repaints on each of these signals.
    void repaintOn(std::initializer_list<Signal> changes);
    // Places the children anew, asks the panel for its new height and
    // repaints, on each of these signals.
    void refreshOn(std::initializer_list<Signal> changes);
    // Re-reads what the section shows: children's texts and looks, their
    // places, the height; then repaints.
    void refresh();

    // Updates the children from AppState; called by refresh() before relayout().
    virtual void sync() {}
    // Places the children for the current width.
    virtual void relayout() {}

    // The appearance of the surface's colours here.
    ColorScheme scheme() const;

    void resizeEvent(QResizeEvent* event) override;
    // A new appearance (the system's light or dark, a forced surface) re-reads the colours.
    void changeEvent(QEvent* event) override;
    // A child asks for another size: place the children anew, pass the request on.
    bool event(QEvent* event) override;

    AppState& state_;
};

}  // namespace kelvane
