#pragma once

#include <QObject>
#include <QString>

namespace kelvane {

// What the menu-bar item shows: its text and whether the daemon's failsafe
// is active. The label observes only this small object, and AppState writes
// each field only when its value really changes, so the menu bar redraws
// only then.
class MenuBarLabelState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isEmergency READ isEmergency WRITE setIsEmergency NOTIFY isEmergencyChanged)

public:
    explicit MenuBarLabelState(QObject* parent = nullptr);

    // Empty: only the symbol is shown.
    const QString& text() const { return text_; }
    bool isEmergency() const { return isEmergency_; }

    // Every assignment announces itself; AppState decides when to assign.
    void setText(const QString& text);
    void setIsEmergency(bool emergency);

signals:
    void textChanged();
    void isEmergencyChanged();

private:
    QString text_;
    bool isEmergency_ = false;
};

}  // namespace kelvane
