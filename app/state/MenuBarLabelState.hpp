#pragma once

#include <QObject>
#include <QString>

namespace kelvane {

// What the menu-bar item shows: its text, whether the daemon's failsafe is
// active, and why the readings are missing. The label observes only this small object, and AppState writes
// each field only when its value really changes, so the menu bar redraws
// only then.
class MenuBarLabelState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isEmergency READ isEmergency WRITE setIsEmergency NOTIFY isEmergencyChanged)
    Q_PROPERTY(QString missingReason READ missingReason WRITE setMissingReason NOTIFY missingReasonChanged)

public:
    explicit MenuBarLabelState(QObject* parent = nullptr);

    // Empty: only the symbol is shown.
    const QString& text() const { return text_; }
    bool isEmergency() const { return isEmergency_; }
    // Why the readings are missing (AppleSMC out of reach), in the
    // interface's language; empty while they can be read. The label then
    // shows that they are missing in every style, and its tooltip says why.
    const QString& missingReason() const { return missingReason_; }

    // Every assignment announces itself; AppState decides when to assign.
    void setText(const QString& text);
    void setIsEmergency(bool emergency);
    void setMissingReason(const QString& reason);

signals:
    void textChanged();
    void isEmergencyChanged();
    void missingReasonChanged();

private:
    QString text_;
    bool isEmergency_ = false;
    QString missingReason_;
};

}  // namespace kelvane
