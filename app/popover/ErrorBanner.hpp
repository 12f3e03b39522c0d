#pragma once

#include "popover/PopoverSection.hpp"

namespace kelvane {

class KelvCapsulePill;

// The last user-facing error (AppState::lastError), at most two lines, as
// plain text, with a button that dismisses it.
class ErrorBanner final : public PopoverSection {
    Q_OBJECT

public:
    explicit ErrorBanner(AppState& state, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    // The message shown now; empty without an error.
    QString message() const;
    // The lines it is drawn in at the banner's width.
    QStringList shownLines() const;
    KelvCapsulePill* dismissButton() const { return dismiss_; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal messageWidth(qreal width) const;

    KelvCapsulePill* dismiss_;
};

}  // namespace kelvane
