#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvLabel;
class SettingsPushButton;

// The result of the last update check, below the version card's top row:
// nothing before the first check; "up to date" with a green check mark; the
// new version in a soft accent box with the current language's release
// notes (two lines at most, left out when empty) and the download button,
// which opens only an https address; or the failure in red. Texts from the
// manifest show as they stand.
class UpdateResultRow final : public QWidget {
    Q_OBJECT

public:
    enum class Shown { none, upToDate, updateAvailable, failed };

    static constexpr qreal kBoxPadding = 8;
    static constexpr qreal kBoxRadius = 8;
    static constexpr int kNotesLines = 2;

    explicit UpdateResultRow(AppState& state, QWidget* parent = nullptr);

    Shown shown() const { return shown_; }
    KelvLabel* upToDateText() const { return upToDate_; }
    QWidget* updateBox() const { return box_; }
    KelvLabel* headline() const { return headline_; }
    KelvLabel* notes() const { return notes_; }
    SettingsPushButton* downloadButton() const { return download_; }
    KelvLabel* failureText() const { return failure_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showResult();
    void showAccent();
    void showCheckMark();
    void downloadClicked();

    AppState& state_;
    Shown shown_ = Shown::none;
    KelvLabel* upToDate_;
    QWidget* box_;
    KelvLabel* headline_;
    KelvLabel* notes_;
    SettingsPushButton* download_;
    KelvLabel* failure_;
};

}  // namespace kelvane
